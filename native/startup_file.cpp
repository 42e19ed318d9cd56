/*
 * Splits the kernel's raw argument block into strings and picks the first one that is not an
 * option.
 */
#include "native/startup_file.hpp"

#include <fstream>
#include <iterator>

#include "native/utf8.hpp"

namespace veltrin {

std::optional<std::string> first_path_argument(const std::vector<std::string>& command_line) {
    for (std::size_t i = 1; i < command_line.size(); ++i) {
        const auto& argument = command_line[i];
        // The empty test comes first because front() on an empty string is undefined.
        if (argument.empty() || argument.front() != '-') return argument;
    }
    return std::nullopt;
}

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
        // For "app\0a.md\0" start goes from 0 to 4 to 9, which is the size, so the final NUL adds
        // no empty argument.
        start = stop + 1;
    }
    return arguments;
}

std::optional<std::string> get_startup_file() {
    return first_path_argument(current_command_line());
}

}  // namespace veltrin
