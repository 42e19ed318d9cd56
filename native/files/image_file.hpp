#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "native/result.hpp"

namespace veltrin {

// The largest image the document's view is given: 64 MiB, as for documents.
inline constexpr std::uintmax_t kMaxImageSize = 64 * 1024 * 1024;

// How many leading bytes image_type_of looks at.
inline constexpr std::size_t kImageSniffLength = 4096;

// The content type of an image file told by its first bytes: "image/png", "image/jpeg",
// "image/gif", "image/webp", "image/avif" or "image/svg+xml" (an XML text whose root
// element is <svg>). Anything else, whatever its name, is no image: nullopt.
std::optional<std::string_view> image_type_of(std::string_view head);

struct ImageFile {
    std::string content_type;
    std::string bytes;
};

// The regular file at `path` (an absolute path, links followed) when it is an image by its
// content; the rest of a file that is no image is never read. Fails with
// "Cannot show {path}: {cause}".
Result<ImageFile> read_image_file(const std::string& path);

}  // namespace veltrin
