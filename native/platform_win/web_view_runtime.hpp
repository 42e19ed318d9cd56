#pragma once

#include <string>

#include "native/result.hpp"

namespace veltrin::platform {

// The installed Microsoft Edge WebView2 Runtime, found the documented way: the version the
// runtime's updater records under EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}
// ("pv"), per machine (either registry view) or per user. Fails with a text for the user
// when no runtime is installed.
Result<std::string> installed_web_view_runtime();

// The text of the message box shown when the runtime is missing.
std::string missing_runtime_text();

}  // namespace veltrin::platform
