#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "native/result.hpp"

#ifndef _WIN32
#include "native/files/file_descriptor.hpp"
#endif

namespace veltrin {

// The largest image the document's view is given: 64 MiB, as for documents.
inline constexpr std::uintmax_t kMaxImageSize = 64 * 1024 * 1024;

// How many leading bytes image_type_of looks at.
inline constexpr std::size_t kImageSniffLength = 4096;

// The content type of an image file told by its first bytes: "image/png", "image/jpeg",
// "image/gif", "image/webp", "image/avif" or "image/svg+xml" (an XML text whose root
// element is <svg>). Anything else, whatever its name, is no image: nullopt.
std::optional<std::string_view> image_type_of(std::string_view head);

#ifdef _WIN32
// An image file read to be served: its content type and its bytes.
struct ImageFile {
    std::string content_type;
    std::string bytes;
};

// The regular file at `path` (an absolute path) when it is an image by its content; the
// rest of a file that is no image is never read. Fails with "Cannot show {path}: {cause}".
Result<ImageFile> read_image_file(const std::string& path);
#else
// An image file opened to be served: its content type and the bytes `length` of `fd` from
// its start that are the image. A PNG's own data ends with its IEND chunk and a WebP's with
// its RIFF chunk: whatever follows in the file is never served, so a small image padded to
// a large file costs what the image does.
struct ImageFile {
    std::string content_type;
    UniqueFd fd;
    std::uint64_t length = 0;
};

// The regular file at `path` (an absolute path, links followed) when it is an image by its
// content; the rest of a file that is no image is never read. Fails with
// "Cannot show {path}: {cause}".
Result<ImageFile> open_image_file(const std::string& path);

// The image's bytes, read whole (open_image_file's `length` bytes).
Result<std::string> read_image_file(const std::string& path);

#endif

// How much of a PNG of `size` bytes whose bytes `read(offset, count)` gives (fewer at the
// end of the file) is its own data: up to the end of its IEND chunk, or up to the first
// chunk that cannot be one (a damaged file), or the whole file when it ends first.
template <typename Read>
std::uint64_t png_length(std::uint64_t size, Read&& read);

// The images served at once stay within a budget: each image (by path) counts from when it
// is served until `window` seconds after it was last served (by then the view has shown it,
// and the page drops the images of parts of the document far from the view). An image that
// would take the total over `limit` bytes is refused.
class ImageBudget {
public:
    ImageBudget(std::uint64_t limit, double window) : limit_(limit), window_(window) {}
    // Whether `bytes` of the image at `path` may be served at time `now` (seconds); if so,
    // they count from now on.
    bool admit(const std::string& path, std::uint64_t bytes, double now);
    [[nodiscard]] std::uint64_t limit() const noexcept { return limit_; }

private:
    struct Served {
        std::uint64_t bytes;
        double at;
    };
    std::uint64_t limit_;
    double window_;
    std::map<std::string, Served> served_;
};

template <typename Read>
std::uint64_t png_length(std::uint64_t size, Read&& read) {
    constexpr std::uint64_t signature = 8;
    std::uint64_t at = signature;
    while (at + 12 <= size) {
        const std::string header = read(at, 8);
        if (header.size() < 8) break;
        const auto byte = [&header](std::size_t i) {
            return static_cast<std::uint64_t>(static_cast<unsigned char>(header[i]));
        };
        const std::uint64_t data = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        const auto type = std::string_view(header).substr(4, 4);
        const bool letters = std::all_of(type.begin(), type.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        });
        // A chunk's length is at most 2^31 - 1 and its type four letters.
        if (!letters || data > 0x7FFFFFFFu) return at;
        const std::uint64_t end = at + 12 + data;
        if (type == "IEND") return std::min(end, size);
        at = end;
    }
    return size;
}

}  // namespace veltrin
