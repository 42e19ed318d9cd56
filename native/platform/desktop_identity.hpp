#pragma once

#include <string>

namespace veltrin::platform {

// Ties the program's windows to its desktop entry: WM_CLASS ("veltrin", application id), and
// gives them the application icon from the bundle compiled into the executable. Call once,
// before the first window is created.
void apply_desktop_identity(const std::string& application_id);

// Follows the desktop's dark or light preference while the program runs (see
// color_scheme.cpp). Call once, after GTK is initialised.
void follow_desktop_color_scheme();

}  // namespace veltrin::platform
