/*
 * Takes the first path argument from a command line and makes it absolute, either for this process
 * or for another one whose arguments and folder are passed in.
 */
#include "native/startup_file.hpp"

#include "native/files/path_rules.hpp"

namespace veltrin {

std::optional<std::string> first_path_argument(const std::vector<std::string>& command_line) {
    for (std::size_t i = 1; i < command_line.size(); ++i) {
        const auto& argument = command_line[i];
        // The empty test must come first, since front() on an empty string is undefined.
        if (argument.empty() || argument.front() != '-') return argument;
    }
    return std::nullopt;
}

std::optional<std::string> startup_path(const std::vector<std::string>& command_line,
                                        const std::string& working_directory) {
    auto path = first_path_argument(command_line);
    if (path) *path = absolute_path(*path, working_directory);
    return path;
}

std::optional<std::string> get_startup_file() {
    return startup_path(current_command_line(), current_working_folder());
}

}  // namespace veltrin
