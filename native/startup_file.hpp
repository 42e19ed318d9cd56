#pragma once

#include <optional>
#include <string>
#include <vector>

namespace veltrin {

// The first argument after the program's own path that is empty or does not begin with
// "-", unchanged; nullopt when there is none.
std::optional<std::string> first_path_argument(const std::vector<std::string>& command_line);

// The first path argument made absolute against `working_directory`, the folder of the
// process whose command line it is (absolute_path); nullopt when there is none.
std::optional<std::string> startup_path(const std::vector<std::string>& command_line,
                                        const std::string& working_directory);

// The file named on this process's command line, made absolute against its working folder
// as it is now; read afresh on every call.
std::optional<std::string> get_startup_file();

// This process's command line as the system holds it, each argument made valid UTF-8.
std::vector<std::string> current_command_line();

// This process's working folder, made valid UTF-8; empty when it cannot be told.
std::string current_working_folder();

}  // namespace veltrin
