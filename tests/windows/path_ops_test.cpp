/*
 * Renames, moves and deletes real files and then looks at the disk, since what stays in place
 * matters as much as what moves: an existing target is refused and the source survives a refusal.
 * The two tests across volumes take a folder from an environment variable and skip without it,
 * because on a single volume a plain rename does the work and the copying is not reached. That
 * folder is shared between runs, so names made in it carry the process id.
 */
#include "native/files/path_ops.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

#include "tests/windows/win_temp.hpp"

namespace veltrin {
namespace {

using test::exists;
using test::os_text;
using test::TempFolder;

TEST(WindowsMoves, ARenameOrMoveNeverReplacesAnything) {
    TempFolder dir;
    test::write_bytes(dir / "a.md", "a");
    test::write_bytes(dir / "b.md", "b");
    EXPECT_EQ(rename_path(dir / "a.md", "b.md").error(), (dir / "b.md") + " already exists");
    // Another program creating the target between the check and the rename: still refused.
    const MoveSeams race{[&] { test::write_bytes(dir / "c.md", "c"); }};
    // c.md does not exist when the call starts, so an early check finds nothing. Only a rename
    // that itself refuses an existing target can give this error.
    EXPECT_EQ(move_path(dir / "a.md", dir / "c.md", race).error(),
              (dir / "c.md") + " already exists");
    // The three files have different contents, so a replacement in either direction would show
    // here.
    EXPECT_EQ(test::read_bytes(dir / "a.md"), "a");
    EXPECT_EQ(test::read_bytes(dir / "b.md"), "b");
    EXPECT_EQ(test::read_bytes(dir / "c.md"), "c");

    ASSERT_TRUE(rename_path(dir / "a.md", "renamed.md"));
    EXPECT_FALSE(exists(dir / "a.md"));
    EXPECT_EQ(test::read_bytes(dir / "renamed.md"), "a");
    ASSERT_TRUE(::CreateDirectoryW(win::to_wide(dir / "sub").c_str(), nullptr));
    ASSERT_TRUE(move_to_dir(dir / "renamed.md", dir / "sub"));
    EXPECT_EQ(test::read_bytes(dir / "sub\\renamed.md"), "a");
    // Moving a file into the folder it is already in makes source and target the same path. That
    // is refused as an existing target, not passed over as a success.
    EXPECT_EQ(move_to_dir(dir / "sub\\renamed.md", dir / "sub").error(),
              (dir / "sub\\renamed.md") + " already exists");
}

TEST(WindowsMoves, FailuresNameTheSourceAndTheSystemText) {
    TempFolder dir;
    // The target folder is missing as well, yet the error is the one for the missing source.
    EXPECT_EQ(move_to_dir(dir / "missing.md", dir.path() + "\\x").error(),
              "Cannot move " + (dir / "missing.md") + ": " + os_text(ERROR_FILE_NOT_FOUND));
    test::write_bytes(dir / "a.md", "a");
    // A missing target folder is not created for a file, while the next test shows that it is
    // created when a folder is moved.
    EXPECT_EQ(move_to_dir(dir / "a.md", dir / "no\\such").error(),
              "Cannot move " + (dir / "a.md") + ": " + os_text(ERROR_PATH_NOT_FOUND));
    // The question mark passes the name check, which looks for empty names, dots and separators,
    // and is then refused by Windows. The text therefore begins with "Cannot move" and not with
    // "Cannot rename".
    EXPECT_EQ(rename_path(dir / "a.md", "a?b.md").error(),
              "Cannot move " + (dir / "a.md") + ": " + os_text(ERROR_INVALID_NAME));
    // A drive root has neither a file name nor a parent. Moving needs the first to build its
    // target and renaming needs the second, so the two calls give different errors.
    EXPECT_EQ(move_to_dir("C:\\", dir.path()).error(), "C:\\ has no file name");
    EXPECT_EQ(rename_path("C:\\", "x").error(), "C:\\ has no parent directory");
    // Joined to the source's folder, these would name a place outside it, a subfolder or the
    // folder itself: `..\escaped.md` lands one level up and `C:\x.md` ignores the folder. They are
    // refused by their spelling, before the system is asked.
    for (const std::string name : {"..\\escaped.md", "sub/x.md", "C:\\x.md", "..", ""}) {
        EXPECT_EQ(rename_path(dir / "a.md", name).error(),
                  "Cannot rename " + (dir / "a.md") + " to \"" + name +
                      "\": a new name is a file name, not empty, \".\", \"..\" or one with "
                      "\"/\" or \"\\\"");
    }
    EXPECT_TRUE(exists(dir / "a.md"));
}

TEST(WindowsMoves, AFolderMovesIntoAMissingFolderButNeverIntoItself) {
    TempFolder dir;
    ASSERT_TRUE(::CreateDirectoryW(win::to_wide(dir / "old").c_str(), nullptr));
    test::write_bytes(dir / "old\\a.md", "a");
    // The target would be old\inner\old, a folder inside itself. Copying such a tree would keep
    // meeting its own output, so the move has to be refused up front.
    const auto into_itself = move_to_dir(dir / "old", dir / "old\\inner");
    ASSERT_FALSE(into_itself);
    EXPECT_TRUE(into_itself.error().starts_with("Cannot move " + (dir / "old") + " into "));
    // A trailing separator names the folder itself.
    ASSERT_TRUE(move_to_dir(dir / "old\\", dir / "new\\deeper"));
    // Both new and deeper were missing and have been created. The moved folder keeps its name old
    // although the source was given with a trailing backslash.
    EXPECT_EQ(test::read_bytes(dir / "new\\deeper\\old\\a.md"), "a");
    EXPECT_FALSE(exists(dir / "old"));
}

// The share mode lets the copy read the source but blocks its removal. As the removal comes last,
// both files exist afterwards; the copy is kept, and the error names both paths so that the user
// can tell what happened.
TEST(WindowsMoves, ASourceHeldOpenWithoutDeleteSharingIsCopiedAndReportedAsNotRemoved) {
    const char* other = std::getenv("VELTRIN_TEST_OTHER_VOLUME");
    if (other == nullptr || *other == '\0') GTEST_SKIP() << "no second volume here";
    TempFolder dir;
    test::write_bytes(dir / "held.md", "held");
    // Another program reads the file and lets others read it, but not delete it.
    const win::UniqueHandle held(::CreateFileW(win::to_wide(dir / "held.md").c_str(), GENERIC_READ,
                                               FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                               FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held.valid());
    const std::string target =
        std::string(other) + "\\held-" + std::to_string(::GetCurrentProcessId()) + ".md";
    EXPECT_EQ(move_path(dir / "held.md", target).error(),
              "Copied to " + target + " but failed to remove " + (dir / "held.md") + ": " +
                  os_text(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(test::read_bytes(target), "held");
    EXPECT_TRUE(exists(dir / "held.md"));
    ::DeleteFileW(win::to_wide(target).c_str());
}

// A folder on another volume, when the test run has one (VELTRIN_TEST_OTHER_VOLUME): there
// the rename is refused and the move copies, then removes the source.
TEST(WindowsMoves, AcrossVolumesTheMoveCopiesThenRemovesTheSource) {
    const char* other = std::getenv("VELTRIN_TEST_OTHER_VOLUME");
    if (other == nullptr || *other == '\0') GTEST_SKIP() << "no second volume here";
    TempFolder dir;
    ASSERT_TRUE(::CreateDirectoryW(win::to_wide(dir / "tree").c_str(), nullptr));
    // A folder with a dot name, which list_dir leaves out, must still travel with the tree.
    ASSERT_TRUE(::CreateDirectoryW(win::to_wide(dir / "tree\\.dot").c_str(), nullptr));
    test::write_bytes(dir / "tree\\.dot\\x", "x");
    test::write_bytes(dir / "tree\\a.md", "a");
    // DeleteFileW refuses read-only files, so removing the source tree has to deal with that
    // attribute. The hidden one shows that attributes are carried over to the copy.
    ASSERT_TRUE(::SetFileAttributesW(win::to_wide(dir / "tree\\a.md").c_str(),
                                     FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    const std::string target_folder =
        std::string(other) + "\\veltrin-move-" + std::to_string(::GetCurrentProcessId());
    ASSERT_TRUE(::CreateDirectoryW(win::to_wide(target_folder).c_str(), nullptr));
    const auto moved = move_to_dir(dir / "tree", target_folder);
    EXPECT_TRUE(moved) << moved.error();
    EXPECT_FALSE(exists(dir / "tree"));
    EXPECT_EQ(test::read_bytes(target_folder + "\\tree\\.dot\\x"), "x");
    EXPECT_EQ(test::read_bytes(target_folder + "\\tree\\a.md"), "a");
    EXPECT_NE(test::attributes_of(target_folder + "\\tree\\a.md") & FILE_ATTRIBUTE_HIDDEN, 0u);
    // The copy never overwrites: a second file of that name stays as it is.
    test::write_bytes(dir / "b.md", "new");
    test::write_bytes(target_folder + "\\b.md", "old");
    EXPECT_EQ(move_to_dir(dir / "b.md", target_folder).error(),
              target_folder + "\\b.md already exists");
    EXPECT_EQ(test::read_bytes(target_folder + "\\b.md"), "old");
    // The target lies outside the TempFolder, so it has to be removed here.
    test::remove_tree(target_folder);
}

// Where the recycle bin keeps what it was given, when the test run names it
// (VELTRIN_TEST_TRASH_FILES: under Wine, the freedesktop.org trash's files folder as a
// Windows path).
TEST(WindowsDelete, DeleteMovesToTheRecycleBinAndNeverDeletesOutright) {
    TempFolder dir;
    // The recycle bin is shared by everything on the machine; the process id makes this file
    // findable in it.
    const std::string name = "veltrin-trash-" + std::to_string(::GetCurrentProcessId()) + ".md";
    test::write_bytes(dir / name, "keep me");
    const auto deleted = delete_path(dir / name);
    ASSERT_TRUE(deleted) << deleted.error();
    EXPECT_FALSE(exists(dir / name));
    // Without the variable, unset or empty, the test can only check that the file left its folder
    // and not where it went.
    if (const char* trash = std::getenv("VELTRIN_TEST_TRASH_FILES"); trash != nullptr && *trash) {
        EXPECT_EQ(test::read_bytes(std::string(trash) + "\\" + name), "keep me");
        ::DeleteFileW(win::to_wide(std::string(trash) + "\\" + name).c_str());
    }
    EXPECT_EQ(delete_path(dir / "missing.md").error(),
              "Cannot delete " + (dir / "missing.md") + ": " + os_text(ERROR_FILE_NOT_FOUND));
    // An empty path gets the system's text for a missing file, and its place in the message stays
    // blank.
    EXPECT_EQ(delete_path("").error(), "Cannot delete : " + os_text(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace veltrin
