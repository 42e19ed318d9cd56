// Lossy UTF-8 conversion: whatever the bytes, the result is valid UTF-8, and valid input comes
// through unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "native/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = veltrin::to_utf8_lossy(bytes);
    if (!veltrin::is_valid_utf8(text)) std::abort();
    const bool valid = veltrin::is_valid_utf8(bytes);
    if (valid && text != bytes) std::abort();
    if (!valid && text == bytes) std::abort();
    // Sequence lengths walk the valid input exactly to its end.
    if (valid) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            const std::size_t n = veltrin::utf8_sequence_length(bytes, at);
            if (n == 0 || n > 4) std::abort();
            at += n;
        }
        if (at != bytes.size()) std::abort();
    }
    return 0;
}
