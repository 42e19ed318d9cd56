/*
 * Runs list_dir on real temporary folders and checks the order of the entries, the paths they
 * carry and the error texts; lower_case_key, the key for the order, is also checked directly.
 * names_of folds an entry into one string, with a slash after folders, so a single comparison
 * covers order and kind.
 */
#include "native/files/list_dir.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include "tests/windows/win_temp.hpp"

namespace veltrin {
namespace {

using test::os_text;
using test::TempFolder;

std::vector<std::string> names_of(const std::vector<DirEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name + (entry.is_dir ? "/" : ""));
    return names;
}

TEST(WindowsListDir, FoldersFirstThenByLowerCasedNameWithoutDotNames) {
    TempFolder dir;
    for (const char* folder : {"Docs", ".git"}) {
        ASSERT_TRUE(::CreateDirectoryW(win::to_wide(dir / folder).c_str(), nullptr));
    }
    // Lower-casing puts `_` (5F) before `a` (61), where the raw bytes would put `B` (42) first.
    // Digits are compared one by one, so file10.md comes before file2.md.
    for (const char* file : {"B.md", "a.md", "_x.md", "file10.md", "file2.md", "Zeta.md",
                             "alpha.md", ".env", "hidden.md"}) {
        test::write_bytes(dir / file, "");
    }
    // Only a leading dot keeps an entry out of the list; the hidden attribute does not.
    ASSERT_TRUE(
        ::SetFileAttributesW(win::to_wide(dir / "hidden.md").c_str(), FILE_ATTRIBUTE_HIDDEN));
    const auto listed = list_dir(dir.path());
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(names_of(listed.value()),
              (std::vector<std::string>{"Docs/", "_x.md", "a.md", "alpha.md", "B.md", "file10.md",
                                        "file2.md", "hidden.md", "Zeta.md"}));
    EXPECT_EQ(listed.value().front().path, dir / "Docs");
}

TEST(WindowsListDir, EntryPathsJoinTheFolderAsSent) {
    TempFolder dir;
    test::write_bytes(dir / "a.md", "");
    // A trailing separator is not doubled when the name is joined on.
    EXPECT_EQ(list_dir(dir.path() + "\\").value().at(0).path, dir / "a.md");
    std::string forward = dir.path();
    std::replace(forward.begin(), forward.end(), '\\', '/');
    // The folder's own slashes stay as sent and only the joint is a backslash, so `C:/x` would
    // give `C:/x\a.md`.
    EXPECT_EQ(list_dir(forward).value().at(0).path, forward + "\\a.md");
}

TEST(WindowsListDir, TheUnicodeLowerCaseDecidesTheOrder) {
    // É sorts as é (after every ASCII letter); the capital sigma at the end of a word as the
    // final sigma, which comes before σ.
    EXPECT_EQ(lower_case_key("\xC3\x89t\xC3\xA9.md"), "\xC3\xA9t\xC3\xA9.md");
    EXPECT_EQ(lower_case_key("\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCF\x82");
    EXPECT_EQ(lower_case_key("\xCE\xA3\xCE\x9F"), "\xCF\x83\xCE\xBF");
    EXPECT_EQ(lower_case_key("\xC4\xB0"), "i\xCC\x87");
}

TEST(WindowsListDir, FailuresAndTheEmptyFolder) {
    TempFolder dir;
    EXPECT_TRUE(list_dir(dir.path()).value().empty());
    EXPECT_EQ(list_dir("").error(), "Cannot list : " + os_text(ERROR_PATH_NOT_FOUND));
    test::write_bytes(dir / "a.md", "");
    const auto of_file = list_dir(dir / "a.md");
    ASSERT_FALSE(of_file);
    // Only the start and the closing parenthesis are checked here; the error code for listing a
    // file is left open.
    EXPECT_TRUE(of_file.error().starts_with("Cannot list " + (dir / "a.md") + ": "));
    EXPECT_TRUE(of_file.error().ends_with(")")) << of_file.error();
    EXPECT_EQ(list_dir(dir / "missing").error(),
              "Cannot list " + (dir / "missing") + ": " + os_text(ERROR_PATH_NOT_FOUND));
}

}  // namespace
}  // namespace veltrin
