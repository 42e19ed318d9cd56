#pragma once

namespace veltrin {

// The simple case folding of one code point (its form for comparing without case, one code
// point for one): "A" gives "a", "Σ" and "ς" give "σ".
char32_t fold_case(char32_t c);

// A letter, a digit or other number, or "_": what a whole-word match may not touch.
bool is_word_char(char32_t c);

}  // namespace veltrin
