/*
 * Turns an image request's URI into the file path it names, or nothing when the origin, an escape
 * or the resulting path is unusable.
 */
#include "native/platform_win/image_request.hpp"

namespace veltrin::platform {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> image_request_path(std::string_view uri) {
    if (!uri.starts_with(kImageOrigin)) return std::nullopt;
    uri.remove_prefix(kImageOrigin.size());
    if (!uri.starts_with('/')) return std::nullopt;
    uri.remove_prefix(1);
    // Cut before decoding, so an escaped "%3F" or "%23" stays part of the file name.
    if (const auto end = uri.find_first_of("?#"); end != std::string_view::npos) {
        uri = uri.substr(0, end);
    }
    std::string path;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] != '%') {
            path += uri[i];
            continue;
        }
        // Two digits must follow: "%20" gives 2 * 16 + 0 = 32, a space, while "a%2" is refused.
        if (i + 2 >= uri.size()) return std::nullopt;
        const int high = hex_value(uri[i + 1]);
        const int low = hex_value(uri[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
    return path;
}

}  // namespace veltrin::platform
