#pragma once

#include <optional>
#include <string>
#include <vector>

namespace veltrin {

// The first argument after the program's own path that is empty or does not begin with
// "-", unchanged; nullopt when there is none.
std::optional<std::string> first_path_argument(const std::vector<std::string>& command_line);

// The file named on this process's command line, read afresh on every call.
std::optional<std::string> get_startup_file();

// This process's command line as the kernel holds it, each argument made valid UTF-8.
std::vector<std::string> current_command_line();

}  // namespace veltrin
