/*
 * Answers both questions from ICU's Unicode data: folding through u_foldCase, word characters
 * through a mask of general categories.
 */
#include "native/files/unicode_chars.hpp"

#include <unicode/uchar.h>

namespace veltrin {

char32_t fold_case(char32_t c) {
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

bool is_word_char(char32_t c) {
    if (c == U'_') return true;
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

}  // namespace veltrin
