/*
 * Checks open_file and save_file on real files: text passes through byte for byte, invalid UTF-8
 * is refused, and a failed call reports the path as it was sent. Saving is judged by reading the
 * bytes and attributes back with the test helpers and not with open_file, so an error made alike
 * in both directions cannot hide. The last test runs both functions on a path beyond the classic
 * length limit.
 */
#include "native/files/read_save.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include "tests/windows/win_temp.hpp"

namespace veltrin {
namespace {

using test::os_text;
using test::TempFolder;

TEST(WindowsOpenFile, TheBytesComeThroughUnchangedAndMustBeUtf8) {
    TempFolder dir;
    struct Case {
        const char* rule;
        std::string bytes;
    };
    const Case kept[] = {
        {"a byte-order mark stays", "\xEF\xBB\xBF# Title\n"},
        {"CRLF and CR line ends stay", "a\r\nb\rc\n"},
        {"an empty file is the empty text", ""},
        {"non-ASCII text", "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80"},
    };
    // Each case writes the same a.md again, so the trace with the rule's name is what tells a
    // failing case apart.
    for (const auto& c : kept) {
        SCOPED_TRACE(c.rule);
        test::write_bytes(dir / "a.md", c.bytes);
        const auto text = open_file(dir / "a.md");
        ASSERT_TRUE(text) << text.error();
        EXPECT_EQ(text.value(), c.bytes);
    }
    // E9 is é in Latin-1, but in UTF-8 it opens a sequence of three bytes. The file ends right
    // after it, so the text is invalid.
    test::write_bytes(dir / "latin1.md", "caf\xE9");
    EXPECT_EQ(open_file(dir / "latin1.md").error(),
              "Cannot read " + (dir / "latin1.md") + ": stream did not contain valid UTF-8");
}

TEST(WindowsOpenFile, AFileAnotherProgramHoldsOpenForWritingIsStillRead) {
    TempFolder dir;
    test::write_bytes(dir / "open.md", "shared");
    // The writer shares everything, but that is only half of it: an open for reading must itself
    // allow others to write, or Windows refuses it with a sharing violation while this handle
    // exists.
    const win::UniqueHandle writer(
        ::CreateFileW(win::to_wide(dir / "open.md").c_str(), GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer.valid());
    EXPECT_EQ(open_file(dir / "open.md").value(), "shared");
}

TEST(WindowsOpenFile, FailuresCarryThePathAsSentAndTheSystemText) {
    TempFolder dir;
    const std::string missing = dir / "missing.md";
    EXPECT_EQ(open_file(missing).error(),
              "Cannot read " + missing + ": " + os_text(ERROR_FILE_NOT_FOUND));
    const std::string in_missing_folder = dir / "no\\a.md";
    EXPECT_EQ(open_file(in_missing_folder).error(),
              "Cannot read " + in_missing_folder + ": " + os_text(ERROR_PATH_NOT_FOUND));
    // Windows answers an attempt to open a folder as a file with "access denied", so that text is
    // what the user sees.
    EXPECT_EQ(open_file(dir.path()).error(),
              "Cannot read " + dir.path() + ": " + os_text(ERROR_ACCESS_DENIED));
    // The explicit lengths keep the NUL inside the strings: 3 bytes for the path, and 12 for
    // "Cannot read " plus those 3 make 15. Windows would stop at the NUL and look for a file named
    // `a`, hence the refusal.
    EXPECT_EQ(
        open_file(std::string("a\0b", 3)).error(),
        std::string("Cannot read a\0b", 15) + ": strings passed to WinAPI cannot contain NULs");
}

TEST(WindowsSaveFile, ASaveReplacesTheWholeContentAndKeepsTheAttributes) {
    TempFolder dir;
    const std::string path = dir / "notes.md";
    // The first text is longer than the second, so a save that wrote over the old bytes without
    // cutting the file would leave a tail behind.
    ASSERT_TRUE(save_file(path, "a much longer old text\r\n"));
    ASSERT_TRUE(::SetFileAttributesW(win::to_wide(path).c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(save_file(path, "new\r\n"));
    EXPECT_EQ(test::read_bytes(path), "new\r\n");
    EXPECT_NE(test::attributes_of(path) & FILE_ATTRIBUTE_HIDDEN, 0u);
    // Empty content is a valid save and leaves an empty file.
    ASSERT_TRUE(save_file(path, ""));
    EXPECT_EQ(test::read_bytes(path), "");
    // Nothing of the temporary files is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(test::wide_path(dir.path())),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(WindowsSaveFile, ARefusedSaveLeavesEverythingAsItWas) {
    TempFolder dir;
    const std::string read_only = dir / "locked.md";
    test::write_bytes(read_only, "old");
    ASSERT_TRUE(::SetFileAttributesW(win::to_wide(read_only).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(save_file(read_only, "new").error(),
              "Cannot save " + read_only + ": " + os_text(ERROR_ACCESS_DENIED));
    EXPECT_EQ(test::read_bytes(read_only), "old");

    const std::string in_missing_folder = dir / "no\\a.md";
    EXPECT_EQ(save_file(in_missing_folder, "x").error(),
              "Cannot save " + in_missing_folder + ": " + os_text(ERROR_PATH_NOT_FOUND));
    // A save does not create the folders that are missing on its path.
    EXPECT_FALSE(test::exists(dir / "no"));
}

TEST(WindowsReadSave, PathsLongerThanTheClassicLimitWork) {
    TempFolder dir;
    std::string folder = dir.path();
    // Six levels of 51 characters add 306, which passes 260 whatever the length of the temporary
    // folder. The deeper levels can only be created through system_path, since a plain path would
    // hit the limit.
    for (int i = 0; i < 6; ++i) {
        folder += "\\" + std::string(50, static_cast<char>('a' + i));
        ASSERT_TRUE(::CreateDirectoryW(win::system_path(folder).c_str(), nullptr));
    }
    const std::string path = folder + "\\notes.md";
    ASSERT_GT(path.size(), 260u);
    ASSERT_TRUE(save_file(path, "long"));
    EXPECT_EQ(open_file(path).value(), "long");
}

}  // namespace
}  // namespace veltrin
