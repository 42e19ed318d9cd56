#include "native/startup_file.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "native/files/path_rules.hpp"
#include "native/utf8.hpp"

namespace veltrin {

std::optional<std::string> first_path_argument(const std::vector<std::string>& command_line) {
    for (std::size_t i = 1; i < command_line.size(); ++i) {
        const auto& argument = command_line[i];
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

namespace {

// This process's working folder, made valid UTF-8; empty when it cannot be told.
std::string working_folder() {
    const std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
    return folder ? to_utf8_lossy(folder.get()) : std::string();
}

}  // namespace

std::vector<std::string> current_command_line() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // NUL-separated, with a NUL after the last argument; an empty argument is an empty run.
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < raw.size()) {
        const auto end = raw.find('\0', start);
        const auto stop = end == std::string::npos ? raw.size() : end;
        arguments.push_back(to_utf8_lossy(std::string_view(raw).substr(start, stop - start)));
        start = stop + 1;
    }
    return arguments;
}

std::optional<std::string> get_startup_file() {
    return startup_path(current_command_line(), working_folder());
}

}  // namespace veltrin
