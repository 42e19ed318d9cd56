/*
 * Reads the working folder and the command line from a POSIX system with procfs, and passes both
 * through to_utf8_lossy, so callers get valid UTF-8.
 */
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "native/startup_file.hpp"
#include "native/utf8.hpp"

namespace veltrin {

std::string current_working_folder() {
    // Given a null buffer, getcwd allocates the result with malloc, hence std::free as the
    // deleter.
    const std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
    return folder ? to_utf8_lossy(folder.get()) : std::string();
}

std::vector<std::string> current_command_line() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    // If the file cannot be opened this is empty, and so is the returned list.
    const std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // NUL-separated, with a NUL after the last argument; an empty argument is an empty run.
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < raw.size()) {
        const auto end = raw.find('\0', start);
        // Text without a closing NUL still yields its last argument.
        const auto stop = end == std::string::npos ? raw.size() : end;
        arguments.push_back(to_utf8_lossy(std::string_view(raw).substr(start, stop - start)));
        start = stop + 1;
    }
    return arguments;
}

}  // namespace veltrin
