// Lossy UTF-8, the shared rule for text from the system (arguments, names): it holds on both
// systems, so both builds run it.
#include "native/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrin {
namespace {

// U+FFFD takes three bytes, so mended text can be longer than its input: the single byte 0xFF
// becomes three.
constexpr const char* kReplacement = "\xEF\xBF\xBD";

TEST(ToUtf8Lossy, ValidSequencesAreKeptAndEveryInvalidByteBecomesTheReplacementCharacter) {
    // A std::string lets the rows join it to literals with +, which two plain character pointers
    // do not allow.
    const std::string r = kReplacement;
    struct Case {
        const char* rule;
        std::string bytes;
        std::string expected;
    };
    // Replacement goes by byte, not by sequence: the three bytes ED A0 80 give three replacement
    // characters. The rows sit on both sides of each limit, so F4 8F BF BF (U+10FFFF) is kept
    // while F4 90 80 80, one code point higher, gives four. The NUL row passes its length of 3,
    // because a string built from the bare literal would stop after the a.
    const std::vector<Case> cases = {
        {"empty stays empty", "", ""},
        {"ASCII is kept", "notes/today.md", "notes/today.md"},
        {"an embedded NUL is kept", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"two-, three- and four-byte characters are kept", "\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"the last character before the surrogates is kept", "\xED\x9F\xBF", "\xED\x9F\xBF"},
        {"the first character after the surrogates is kept", "\xEE\x80\x80", "\xEE\x80\x80"},
        {"U+10FFFF is kept", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"a Latin-1 byte is replaced", "caf\xE9.md", "caf" + r + ".md"},
        {"Latin-1 bytes on both sides of ASCII are each replaced", "\xE9t\xE9", r + "t" + r},
        {"a lone continuation byte is replaced", "a\x80z", "a" + r + "z"},
        {"0xFF is replaced", "\xFF", r},
        {"a two-byte overlong form is replaced byte by byte", "\xC0\xAF", r + r},
        {"a three-byte overlong form is replaced byte by byte", "\xE0\x80\xAF", r + r + r},
        {"a four-byte overlong form is replaced byte by byte", "\xF0\x8F\xBF\xBF", r + r + r + r},
        {"an encoded surrogate is replaced byte by byte", "\xED\xA0\x80", r + r + r},
        {"a sequence cut off at the end is replaced byte by byte", "a\xE2\x82", "a" + r + r},
        {"a cut-off sequence does not swallow the next character", "\xF0\x9F\x98z",
         r + r + r + "z"},
        {"a code point above U+10FFFF is replaced", "\xF4\x90\x80\x80", r + r + r + r},
        {"a lead byte above 0xF4 is replaced", "\xF5\x80\x80\x80", r + r + r + r},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        // std::string equality compares lengths and the bytes after a NUL as well, so text cut
        // short there would fail.
        EXPECT_EQ(to_utf8_lossy(c.bytes), c.expected);
    }
}

}  // namespace
}  // namespace veltrin
