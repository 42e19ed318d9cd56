#pragma once

#include <string>
#include <vector>

#include "native/platform/shell.hpp"

namespace veltrin {

// Runs in the first instance for every later start: brings the window forward and passes
// the later start's file to the page as "open-path", a relative path made absolute against
// the later start's working folder. A start that comes while the page is still loading has
// its file kept until the page listens for it.
void on_second_launch(platform::ShellControl& shell, const std::vector<std::string>& command_line,
                      const std::string& working_directory);

}  // namespace veltrin
