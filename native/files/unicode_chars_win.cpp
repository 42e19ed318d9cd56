// The Windows forms, from the system's own tables (no ICU in the Windows build): lower
// case in the invariant locale stands in for case folding.
#include <windows.h>

#include <array>

#include "native/files/unicode_chars.hpp"

namespace veltrin {

namespace {

// Writes one unit for c below 0x10000, else a surrogate pair, and answers how many units it wrote.
// It expects c no higher than 0x10FFFF: U+10400 leaves v = 0x400 and gives 0xD801 0xDC00.
int to_utf16(char32_t c, std::array<wchar_t, 2>& units) {
    if (c < 0x10000) {
        units[0] = static_cast<wchar_t>(c);
        return 1;
    }
    const char32_t v = c - 0x10000;
    units[0] = static_cast<wchar_t>(0xD800 + (v >> 10));
    units[1] = static_cast<wchar_t>(0xDC00 + (v & 0x3FF));
    return 2;
}

}  // namespace

char32_t fold_case(char32_t c) {
    // ASCII is answered here without a system call.
    if (c < 0x80) return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
    std::array<wchar_t, 2> in{};
    std::array<wchar_t, 4> out{};
    const int length = to_utf16(c, in);
    const int written =
        ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, in.data(), length, out.data(),
                        static_cast<int>(out.size()), nullptr, nullptr, 0);
    if (written == 1) return out[0];
    // A surrogate pair is joined back into one code point: 0xD801 0xDC28 gives U+10428.
    if (written == 2 && out[0] >= 0xD800 && out[0] < 0xDC00) {
        return 0x10000 + ((static_cast<char32_t>(out[0]) - 0xD800) << 10) +
               (static_cast<char32_t>(out[1]) - 0xDC00);
    }
    // A failed mapping writes 0 units, so the character comes back unchanged, as it does when the
    // result is not a single code point.
    return c;
}

bool is_word_char(char32_t c) {
    if (c == U'_') return true;
    if (c < 0x80) {
        return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
    }
    std::array<wchar_t, 2> units{};
    const int length = to_utf16(c, units);
    std::array<WORD, 2> types{};
    if (!::GetStringTypeW(CT_CTYPE1, units.data(), length, types.data())) return false;
    return (types[0] & (C1_ALPHA | C1_DIGIT)) != 0;
}

}  // namespace veltrin
