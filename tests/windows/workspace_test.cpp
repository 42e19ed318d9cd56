// The folder as a workspace in its Windows form: the Markdown listing, the folder search
// (case folding and word characters from the system's tables) and new files and folders.
#include <gtest/gtest.h>
#include <windows.h>

#include "native/files/folder_search.hpp"
#include "native/files/markdown_tree.hpp"
#include "native/files/path_ops.hpp"
#include "tests/windows/win_temp.hpp"

namespace veltrin {
namespace {

using test::TempFolder;

TEST(WindowsWorkspace, ListsMarkdownAtEveryDepthWithoutDotAndToolFolders) {
    TempFolder dir;
    // Parents come before children, since CreateDirectoryW makes only the last level of a path.
    for (const char* folder : {"Docs", "Docs\\Deep", ".git", "node_modules"}) {
        ASSERT_TRUE(::CreateDirectoryW(win::to_wide(dir / folder).c_str(), nullptr));
    }
    // All six files hold the same word, but only three should be listed: notes.txt has another
    // extension, and the last two sit in skipped folders. The upper-case extension must still
    // count as Markdown.
    for (const char* file : {"a.md", "Docs\\b.MARKDOWN", "Docs\\Deep\\\xC3\xA9t\xC3\xA9.md",
                             "Docs\\notes.txt", ".git\\x.md", "node_modules\\y.md"}) {
        test::write_bytes(dir / file, "the Lantern\n");
    }
    const auto listed = list_markdown_files(dir.path());
    ASSERT_TRUE(listed) << listed.error();
    std::vector<std::string> relatives;
    for (const auto& file : listed.value().files) relatives.push_back(file.relative);
    // Relative names use forward slashes, while the full path checked below keeps backslashes.
    EXPECT_EQ(relatives, (std::vector<std::string>{"Docs/Deep/\xC3\xA9t\xC3\xA9.md",
                                                   "Docs/b.MARKDOWN", "a.md"}));
    EXPECT_EQ(listed.value().files.back().path, dir / "a.md");

    std::vector<std::string> found;
    const auto totals = search_folder(
        dir.path(), "LANTERN", {.match = {false, true}},
        [&](std::vector<FileMatches> batch) {
            for (const auto& file : batch) found.push_back(file.relative);
        },
        [] { return false; });
    ASSERT_TRUE(totals) << totals.error();
    // Sorting makes the check independent of the order in which matches arrive. Byte order gives
    // the listing's order here, as D sorts before both a and b.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, relatives);
    EXPECT_EQ(totals.value().matches, 3u);
    // Folding must reach beyond ASCII: the capital accented letters match their small forms.
    EXPECT_EQ(TextMatcher("\xC3\x89T\xC3\x89", {}).find_all("un \xC3\xA9t\xC3\xA9", 9).size(), 1u);
}

TEST(WindowsWorkspace, NewEntriesNeverReplaceAnything) {
    TempFolder dir;
    test::write_bytes(dir / "taken.md", "keep");
    EXPECT_EQ(create_file(dir.path(), "Untitled.md").value(), dir / "Untitled.md");
    EXPECT_EQ(create_dir(dir.path(), "Drafts").value(), dir / "Drafts");
    // A name held by a file blocks a new folder as well as a new file.
    EXPECT_EQ(create_file(dir.path(), "taken.md").error(), dir / "taken.md" + " already exists");
    EXPECT_EQ(create_dir(dir.path(), "taken.md").error(), dir / "taken.md" + " already exists");
    // Windows forbids ? in file names. Only the start of the message is compared: rfind from
    // position 0 returns 0 just when the text begins with that prefix.
    EXPECT_EQ(create_file(dir.path(), "bad?.md").error().rfind("Cannot create ", 0), 0u);
}

}  // namespace
}  // namespace veltrin
