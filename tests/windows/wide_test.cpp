/*
 * Converts between UTF-8 and UTF-16 and builds system paths, covering malformed surrogates and
 * paths past the classic 260-character limit.
 */
#include <gtest/gtest.h>

#include "native/files/wide_win.hpp"

namespace veltrin {
namespace {

TEST(WindowsText, UnpairedSurrogatesBecomeTheReplacementCharacter) {
    EXPECT_EQ(win::from_wide(L"caf\u00e9 \U0001F600"), "caf\xC3\xA9 \xF0\x9F\x98\x80");
    const wchar_t lone_high[] = {L'a', 0xD83D, L'b', 0};
    const wchar_t lone_low[] = {0xDE00, L'.', L'm', L'd', 0};
    // The literal is split because a hex escape would otherwise take the following b as another
    // digit.
    EXPECT_EQ(win::from_wide(lone_high),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(win::from_wide(lone_low), "\xEF\xBF\xBD.md");
    // The strict variant refuses the same input instead of replacing the bad unit.
    EXPECT_EQ(win::from_wide_strict(lone_high), std::nullopt);
    EXPECT_EQ(win::to_wide("caf\xC3\xA9"), L"caf\u00e9");
}

TEST(WindowsText, LongPathsTakeTheExtendedLengthForm) {
    EXPECT_EQ(win::system_path(R"(C:\notes\a.md)"), LR"(C:\notes\a.md)");
    const std::string long_path = R"(C:\)" + std::string(300, 'a');
    EXPECT_EQ(win::system_path(long_path), LR"(\\?\C:\)" + std::wstring(300, L'a'));
    const std::string on_share = R"(\\server\share\)" + std::string(300, 'b');
    EXPECT_EQ(win::system_path(on_share), LR"(\\?\UNC\server\share\)" + std::wstring(300, L'b'));
    // A path that already has the prefix must not get a second one.
    const std::string already = R"(\\?\C:\)" + std::string(300, 'c');
    EXPECT_EQ(win::system_path(already), win::to_wide(already));
}

}  // namespace
}  // namespace veltrin
