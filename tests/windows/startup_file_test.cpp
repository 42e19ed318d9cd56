/*
 * Derives the path to open at startup from a command line, first with fixed argument lists, then
 * with the live process, whose values are checked only for form.
 */
#include "native/startup_file.hpp"

#include <gtest/gtest.h>

#include "native/utf8.hpp"

namespace veltrin {
namespace {

TEST(WindowsStartupFile, TheFirstPathArgumentMadeAbsoluteTheWindowsWay) {
    using Line = std::vector<std::string>;
    EXPECT_EQ(first_path_argument(Line{"veltrin.exe"}), std::nullopt);
    EXPECT_EQ(first_path_argument(Line{"veltrin.exe", "-x", "--y"}), std::nullopt);
    // Arguments that begin with a dash are skipped and the first one left wins, so the result is
    // a.md.
    EXPECT_EQ(first_path_argument(Line{"veltrin.exe", "--x", "a.md", "b.md"}), "a.md");
    // An empty argument still counts as a path, unlike no argument at all.
    EXPECT_EQ(first_path_argument(Line{"veltrin.exe", ""}), "");
    EXPECT_EQ(startup_path(Line{"veltrin.exe", "notes.md"}, R"(C:\Users\ana)"),
              R"(C:\Users\ana\notes.md)");
    EXPECT_EQ(startup_path(Line{"veltrin.exe", R"(D:\x.md)"}, R"(C:\Users\ana)"), R"(D:\x.md)");
}

TEST(WindowsStartupFile, TheProcessCommandLineAndFolderAreValidText) {
    const auto line = current_command_line();
    // Must stop the test here, because line[0] is read next.
    ASSERT_FALSE(line.empty());
    EXPECT_TRUE(line[0].ends_with(".exe")) << line[0];
    for (const auto& argument : line) EXPECT_TRUE(is_valid_utf8(argument));
    const auto folder = current_working_folder();
    EXPECT_FALSE(folder.empty());
    EXPECT_EQ(get_startup_file(), get_startup_file());
}

}  // namespace
}  // namespace veltrin
