/*
 * Shapes file names for the file dialogs by plain text work, without touching the disk: one
 * function builds a filter pattern, the other completes a typed name.
 */
#include "native/file_filter.hpp"

#include <cctype>

namespace veltrin {

std::string any_case_extension_pattern(const std::string& extension) {
    std::string pattern = "*.";
    for (const char c : extension) {
        // isalpha is undefined for a negative char, which a byte of a UTF-8 letter can be.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalpha(byte)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(byte));
            pattern += static_cast<char>(std::toupper(byte));
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
            // Glob characters in an extension stand for themselves.
            pattern += '[';
            pattern += c;
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

std::string with_default_extension(const std::string& path, const std::string& extension) {
    if (extension.empty()) return path;
    // Only the part after the last slash is searched, so "/a.b/notes" still gains the extension,
    // while a path ending in a slash has no name and stays as it is.
    const auto slash = path.rfind('/');
    const auto name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return path;
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) return path;
    return path + "." + extension;
}

}  // namespace veltrin
