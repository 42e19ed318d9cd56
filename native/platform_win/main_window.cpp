#include "native/platform_win/main_window.hpp"

namespace veltrin::platform {

Result<int> run_main_window(const ShellConfig& /*config*/, SingleInstance& /*instance*/) {
    return fail("the web view host is not part of this build");
}

}  // namespace veltrin::platform
