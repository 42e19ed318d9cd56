/*
 * Repairs the bytes first, then walks the text by character and cuts it where one too many would
 * begin.
 */
#include "native/window_title.hpp"

#include "native/utf8.hpp"

namespace veltrin {

std::string window_title(std::string_view title) {
    std::string text = to_utf8_lossy(title);
    std::size_t at = 0;
    for (std::size_t count = 0; at < text.size(); ++count) {
        // Reached only while text remains, so exactly 1024 characters stay whole.
        if (count == kMaxWindowTitleCharacters) {
            text.resize(at);
            text += "\xE2\x80\xA6";
            break;
        }
        const auto length = utf8_sequence_length(text, at);
        at += length == 0 ? 1 : length;
    }
    return text;
}

}  // namespace veltrin
