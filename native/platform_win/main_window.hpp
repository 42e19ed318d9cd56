#pragma once

#include "native/platform/shell.hpp"
#include "native/platform_win/single_instance.hpp"

namespace veltrin::platform {

// Creates the main window "main" with the web view showing the built-in page, takes later
// starts through `instance`, and runs the message loop until the window is gone. The error
// is the description of a failure to create the window or the web view.
Result<int> run_main_window(const ShellConfig& config, SingleInstance& instance);

}  // namespace veltrin::platform
