#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veltrin {

// The length of the well-formed UTF-8 sequence that starts at `at`, or 0 when the bytes
// there are ill-formed: overlong forms, surrogates (U+D800..U+DFFF), code points above
// U+10FFFF, stray continuation bytes and sequences cut short are all refused.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at) noexcept;

bool is_valid_utf8(std::string_view text) noexcept;

// Bytes as UTF-8 text: valid sequences kept, each invalid byte replaced by U+FFFD, so text
// in another encoding (a command-line argument, a file name) never stops the program.
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace veltrin
