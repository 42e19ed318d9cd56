#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltrin::platform {

// The origin the document's images are loaded from: a second reserved name beside the
// page's own (the web view takes no schemes of the program's own without options it may
// lack). The page turns an image's file path into an address there (page/image-address.js).
inline constexpr std::string_view kImageOrigin = "https://veltrin-image.invalid";

// The file path an image address names: its path after the origin, percent-decoded, with
// the one "/" that follows the origin taken off (C:/notes/pic.png, //server/share/pic.png);
// query and fragment are dropped. Nothing when the address is not one of the origin's or its
// path holds a NUL or a malformed escape.
std::optional<std::string> image_request_path(std::string_view uri);

}  // namespace veltrin::platform
