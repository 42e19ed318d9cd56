#pragma once

// A cheap look at the session bus before any GTK set-up: does an instance already hold the
// application's name? A later start only hands its command line over the bus, so it can
// skip opening the display and loading the theme.

#include <string>

namespace veltrin::platform {

// True when the session bus is reachable and `application_id` has an owner there. False
// when it has none or the bus cannot be reached (then the caller starts as usual).
bool instance_is_running(const std::string& application_id);

}  // namespace veltrin::platform
