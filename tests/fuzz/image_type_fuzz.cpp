// The image sniffing: any bytes give one of the six image types or none, read nothing past
// what they were given, and an answer for the first bytes of a file does not depend on what
// follows the bytes the sniffing looks at.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "native/files/image_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view head(reinterpret_cast<const char*>(data), size);
    const auto type = veltrin::image_type_of(head);
    if (type && *type != "image/png" && *type != "image/jpeg" && *type != "image/gif" &&
        *type != "image/webp" && *type != "image/avif" && *type != "image/svg+xml") {
        std::abort();
    }
    if (size > veltrin::kImageSniffLength) {
        const std::string longer = std::string(head) + "<svg>";
        if (veltrin::image_type_of(longer) != type) std::abort();
    }
    return 0;
}
