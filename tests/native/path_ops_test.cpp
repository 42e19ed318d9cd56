/*
 * Runs renames, moves, deletions and creations on throwaway folders, compares the returned text
 * with the expected one and then looks at the disk to see what really changed. PathOps lays out a
 * small tree for work within one file system; CrossFileSystem adds a second tree in /dev/shm,
 * where a plain rename cannot work. Checks that hang on permissions run in a child process that
 * gives up root, since root passes over permission bits. Trash points GLib at a private data
 * folder before GLib reads it, so those tests need a fresh process.
 */
#include "native/files/path_ops.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/native/temp_tree.hpp"

namespace veltrin {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::run_in_child;
using testing_support::TempTree;
using testing_support::write_file;

// Turns success and failure into one string, so a single comparison covers both and a failed check
// prints the error text.
std::string outcome(const Result<Nothing>& result) { return result ? "ok" : result.error(); }

// Describes a link itself and not what it points to. The result of lstat is not checked, so use it
// on paths known to exist.
struct stat stat_of(const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
}

// A dangling link counts as present, because lstat does not follow it. A failure of any kind reads
// as absent, including a folder above that may not be entered.
bool present(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

void set_mtime(const std::string& path, time_t seconds) {
    // The first entry is the access time and the second the modification time; both get whole
    // seconds, which is what the tests compare.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Gives each test a tree of its own with a.md, b.md, folder/inner.md, the empty folder/sub and the
// empty dest. The file contents differ, so a mixed-up or overwritten file can be told from its
// text.
class PathOps : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tree_.ok());
        ASSERT_EQ(::mkdir(at("folder").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(at("folder/sub").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(at("dest").c_str(), 0755), 0);
        write_file(at("a.md"), "alpha");
        write_file(at("b.md"), "beta");
        write_file(at("folder/inner.md"), "inner");
    }
    [[nodiscard]] std::string at(const std::string& name) const { return tree_.at(name); }

    TempTree tree_;
};

TEST_F(PathOps, EveryFailureHasItsOwnTextAndTouchesNothing) {
    // The length is needed: built from the literal alone, the string would end at the NUL and hold
    // just "x".
    const std::string nul("x\0y", 3);
    struct Case {
        const char* rule;
        // Both functions fit this one signature, but the second argument differs: rename_path
        // takes a bare new name, move_to_dir the folder to move into.
        Result<Nothing> (*run)(const std::string&, const std::string&);
        std::string first, second, expected;
    };
    // The rule against moving a folder into itself has to hold for targets that do not exist yet:
    // folder/sub/new/deeper is missing, and a check that needs the real path of the target would
    // have nothing to resolve. It must also come before any folder is created, which the look for
    // folder/sub/new at the end confirms.
    std::vector<Case> cases = {
        {"the root has no parent to rename in", rename_path, "/", "x", "/ has no parent directory"},
        {"the empty path has no parent", rename_path, "", "x", " has no parent directory"},
        {"the root has no file name to move", move_to_dir, "/", at("dest"), "/ has no file name"},
        {"a path ending in .. has no file name", move_to_dir, at("folder/.."), at("dest"),
         at("folder/..") + " has no file name"},
        {"renaming onto an existing file", rename_path, at("a.md"), "b.md",
         at("b.md") + " already exists"},
        {"renaming to the same name", rename_path, at("a.md"), "a.md",
         at("a.md") + " already exists"},
        {"moving into the folder it already lies in", move_to_dir, at("a.md"), tree_.path(),
         at("a.md") + " already exists"},
        {"a missing source", rename_path, at("missing.md"), "c.md",
         "Cannot move " + at("missing.md") + ": No such file or directory (os error 2)"},
        {"a file into a missing folder", move_to_dir, at("a.md"), at("nowhere"),
         "Cannot move " + at("a.md") + ": No such file or directory (os error 2)"},
        {"a NUL in the new name", rename_path, at("a.md"), nul,
         "Cannot move " + at("a.md") + ": file name contained an unexpected NUL byte"},
        {"a folder into itself", move_to_dir, at("folder"), at("folder"),
         "Cannot move " + at("folder") + " into " + at("folder/folder") +
             ": a folder cannot be moved into itself or one of its own folders"},
        {"a folder into its own missing sub-folder", move_to_dir, at("folder"),
         at("folder/sub/new/deeper"),
         "Cannot move " + at("folder") + " into " + at("folder/sub/new/deeper/folder") +
             ": a folder cannot be moved into itself or one of its own folders"},
    };
    // A new name is a name: anything that would name another place is refused as such.
    for (const std::string name :
         {"", ".", "..", "../escaped.md", "folder/x", "folder/", "/tmp/abs.md", "./a2.md", "/"}) {
        cases.push_back({"a new name that is not a name", rename_path, at("a.md"), name,
                         "Cannot rename " + at("a.md") + " to \"" + name +
                             "\": a new name is a file name, not empty, \".\", \"..\" or one "
                             "with \"/\""});
    }
    // The cases share one tree and run in turn, so each must leave it as it was: if a.md were
    // moved by one, the later ones would fail with another text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(outcome(c.run(c.first, c.second)), c.expected);
    }
    // Nothing was moved, created or removed.
    EXPECT_EQ(read_file(at("a.md")), "alpha");
    EXPECT_EQ(read_file(at("b.md")), "beta");
    EXPECT_EQ(read_file(at("folder/inner.md")), "inner");
    EXPECT_FALSE(present(at("folder/folder")));
    EXPECT_FALSE(present(at("folder/sub/new")));
    EXPECT_FALSE(present(at("folder/x")));
    EXPECT_FALSE(present(at("nowhere")));
    EXPECT_FALSE(present(at("c.md")));
    EXPECT_FALSE(present(tree_.path() + "/../escaped.md"));
    // Joining an absolute name to a folder with std::filesystem gives the absolute name alone, so
    // without the refusal a.md would land here.
    EXPECT_FALSE(present("/tmp/abs.md"));
    EXPECT_FALSE(present(at("a2.md")));
}

TEST_F(PathOps, RenamesAndMovesWithinOneFileSystem) {
    EXPECT_EQ(outcome(rename_path(at("a.md"), "c.md")), "ok");
    EXPECT_EQ(read_file(at("c.md")), "alpha");
    EXPECT_FALSE(present(at("a.md")));

    // The trailing slash does not hide the folder's name: "folder/" still arrives as dest/folder.
    EXPECT_EQ(outcome(move_to_dir(at("folder/"), at("dest"))), "ok");
    EXPECT_EQ(read_file(at("dest/folder/inner.md")), "inner");
    EXPECT_FALSE(present(at("folder")));

    // A folder whose name only starts like the source's is not inside it.
    ASSERT_EQ(::mkdir(at("dest2").c_str(), 0755), 0);
    EXPECT_EQ(outcome(move_to_dir(at("dest"), at("dest2"))), "ok");
    EXPECT_TRUE(present(at("dest2/dest/folder/inner.md")));
}

TEST_F(PathOps, ATargetThatAppearsAfterTheCheckIsNeverReplaced) {
    // Both ways of renaming must give the same promise. The targets have different names because
    // the file written in the first round stays there, and a.md must survive that round to be the
    // source of the second.
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain rename where no-replace is missing" : "no-replace rename");
        const auto target = at(plain ? "late-plain.md" : "late.md");
        MoveSeams seams;
        // rename() by itself replaces an existing file without a word, so this branch needs its
        // own protection for the target.
        seams.plain_rename_only = plain;
        // Runs between the check for an existing target and the rename, which is the moment when
        // another program could create the file.
        seams.after_check = [&] { write_file(target, "another program's file"); };
        EXPECT_EQ(outcome(move_path(at("a.md"), target, seams)), target + " already exists");
        EXPECT_EQ(read_file(target), "another program's file");
        EXPECT_EQ(read_file(at("a.md")), "alpha");
    }
}

TEST_F(PathOps, AMoveIntoItselfThroughALinkIsRefusedToo) {
    // The link leads to folder/sub, so the target shortcut/folder is really folder/sub/folder.
    // Comparing the paths as text would not show that; the error still names the path as it was
    // given.
    ASSERT_EQ(::symlink(at("folder/sub").c_str(), at("shortcut").c_str()), 0);
    EXPECT_EQ(outcome(move_to_dir(at("folder"), at("shortcut"))),
              "Cannot move " + at("folder") + " into " + at("shortcut/folder") +
                  ": a folder cannot be moved into itself or one of its own folders");
    EXPECT_FALSE(present(at("folder/sub/folder")));
}

TEST_F(PathOps, ALinkToAFolderMovesIntoThatFolderAsTheLinkAlone) {
    // The source resolves to the very folder it is moved into, yet what moves is the link. The
    // check against moving into itself must therefore not follow the last part of the source.
    ASSERT_EQ(::symlink(at("folder").c_str(), at("link").c_str()), 0);
    EXPECT_EQ(outcome(move_to_dir(at("link"), at("folder"))), "ok");
    EXPECT_FALSE(present(at("link")));
    EXPECT_TRUE(S_ISLNK(stat_of(at("folder/link")).st_mode));
    // The stored target is unchanged, so an absolute link goes on working from its new place.
    EXPECT_EQ(fs::read_symlink(at("folder/link")).string(), at("folder"));
    EXPECT_EQ(read_file(at("folder/inner.md")), "inner");
}

TEST_F(PathOps, AMovedFolderMayCreateTheFoldersAboveItsTarget) {
    // Neither "new" nor "new/deeper" exists, and both are created for the folder. A file moved
    // into a missing folder is refused instead, as the table of failures shows.
    EXPECT_EQ(outcome(move_to_dir(at("folder"), at("new/deeper"))), "ok");
    EXPECT_EQ(read_file(at("new/deeper/folder/inner.md")), "inner");
}

// Moves between the disk and a memory file system fall back to copy and removal.
class CrossFileSystem : public PathOps {
protected:
    void SetUp() override {
        PathOps::SetUp();
        // Skipping in SetUp also keeps the test body from running.
        if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
        struct stat disk {
        }, memory{};
        ::stat(tree_.path().c_str(), &disk);
        ::stat(shm_.path().c_str(), &memory);
        // The device number tells file systems apart. On a single one a plain rename would
        // succeed, and the tests would pass without ever reaching the copy.
        if (!shm_.ok() || disk.st_dev == memory.st_dev) {
            GTEST_SKIP() << "the temp folder and /dev/shm are one file system here";
        }
    }
    TempTree shm_{"/dev/shm"};
};

TEST_F(CrossFileSystem, AFileArrivesWithItsContentModeAndTimeAndLeavesTheSource) {
    // The mode and the old time are set on purpose: a copy that takes the default mode or the
    // current time would be noticed.
    ASSERT_EQ(::chmod(at("a.md").c_str(), 0640), 0);
    set_mtime(at("a.md"), 1000000000);
    EXPECT_EQ(outcome(move_to_dir(at("a.md"), shm_.path())), "ok");
    const auto moved = shm_.at("a.md");
    EXPECT_EQ(read_file(moved), "alpha");
    // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
    // sticky bits.
    EXPECT_EQ(stat_of(moved).st_mode & 07777, 0640U);
    EXPECT_EQ(stat_of(moved).st_mtim.tv_sec, 1000000000);
    EXPECT_FALSE(present(at("a.md")));

    // And back again onto the disk under another name.
    EXPECT_EQ(outcome(move_path(moved, at("back.md"))), "ok");
    EXPECT_EQ(read_file(at("back.md")), "alpha");
}

TEST_F(CrossFileSystem, ATreeArrivesWholeWithHiddenEntriesLinksAndReadOnlyParts) {
    const auto src = at("tree");
    ASSERT_EQ(::mkdir(src.c_str(), 0750), 0);
    ASSERT_EQ(::mkdir((src + "/.hidden-folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((src + "/locked").c_str(), 0755), 0);
    write_file(src + "/.env", "secret=1");
    write_file(src + "/.hidden-folder/note.md", "hidden note");
    write_file(src + "/readonly.md", "do not change");
    write_file(src + "/locked/kept.md", "kept");
    ASSERT_EQ(::chmod((src + "/readonly.md").c_str(), 0444), 0);
    // Three kinds of link, each to be copied as a link: a relative one within the tree, one whose
    // target does not exist, and an absolute one to a folder outside. A copy that followed them
    // would double the first, fail on the second and drag in foreign files with the third.
    ASSERT_EQ(::symlink(".hidden-folder", (src + "/link-to-folder").c_str()), 0);
    ASSERT_EQ(::symlink("/nonexistent/target", (src + "/dangling").c_str()), 0);
    ASSERT_EQ(::symlink(at("folder").c_str(), (src + "/outside").c_str()), 0);
    // Write permission goes last, because an ordinary user could not have put kept.md into a
    // folder of mode 0555.
    ASSERT_EQ(::chmod((src + "/locked").c_str(), 0555), 0);
    // The times are set after the tree is complete, since adding an entry to a folder changes that
    // folder's modification time.
    set_mtime(src + "/.env", 1100000000);
    set_mtime(src + "/locked", 1200000000);
    set_mtime(src, 1300000000);

    EXPECT_EQ(outcome(move_to_dir(src, shm_.path())), "ok");
    const auto dst = shm_.at("tree");
    // The source must go as a whole, including the write-protected folder and the read-only file
    // in it.
    EXPECT_FALSE(present(src));
    EXPECT_EQ(read_file(dst + "/.env"), "secret=1");
    EXPECT_EQ(read_file(dst + "/.hidden-folder/note.md"), "hidden note");
    EXPECT_EQ(read_file(dst + "/locked/kept.md"), "kept");
    EXPECT_EQ(read_file(dst + "/readonly.md"), "do not change");
    EXPECT_EQ(stat_of(dst + "/readonly.md").st_mode & 07777, 0444U);
    // The copy can give a folder its final mode and time just after filling it. Mode 0555 set too
    // early would keep an ordinary user from adding kept.md, and each new entry would move the
    // time forward again.
    EXPECT_EQ(stat_of(dst + "/locked").st_mode & 07777, 0555U);
    EXPECT_EQ(stat_of(dst).st_mode & 07777, 0750U);
    EXPECT_EQ(stat_of(dst + "/.env").st_mtim.tv_sec, 1100000000);
    EXPECT_EQ(stat_of(dst + "/locked").st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(stat_of(dst).st_mtim.tv_sec, 1300000000);
    for (const auto& [link, target] :
         std::vector<std::pair<std::string, std::string>>{{"link-to-folder", ".hidden-folder"},
                                                          {"dangling", "/nonexistent/target"},
                                                          {"outside", at("folder")}}) {
        SCOPED_TRACE(link);
        EXPECT_TRUE(S_ISLNK(stat_of(dst + "/" + link).st_mode));
        EXPECT_EQ(fs::read_symlink(dst + "/" + link).string(), target);
    }
    // The folder a link pointed to is untouched.
    EXPECT_EQ(read_file(at("folder/inner.md")), "inner");
}

TEST_F(CrossFileSystem, TheCopyNeverOverwritesWhatIsAtTheTarget) {
    write_file(shm_.at("taken.md"), "already here");
    // Calls the copy step directly, past the check that a move makes first. Its error is the bare
    // system text, without the "Cannot move" prefix and the path.
    EXPECT_EQ(outcome(copy_recursive(at("a.md"), shm_.at("taken.md"))),
              "File exists (os error 17)");
    EXPECT_EQ(read_file(shm_.at("taken.md")), "already here");
}

TEST_F(CrossFileSystem, ASourceThatCannotBeRemovedIsReportedAfterTheCopy) {
    // Root may remove anything, so the move runs as an ordinary user in a child, from a
    // folder that user may read but not change.
    const auto locked = at("locked");
    ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
    write_file(locked + "/note.md", "note");
    // The child must be able to pass through the disk tree and to write into the memory tree, so
    // that removing the source is the one step that fails.
    ASSERT_EQ(::chmod(tree_.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(shm_.path().c_str(), 0777), 0);
    const auto answer = run_in_child([&]() -> std::optional<std::string> {
        // If the user can still write to the folder the removal would succeed, for instance where
        // the tests already run as that folder's owner, so the test is skipped.
        if (!testing_support::drop_privileges() || ::access(locked.c_str(), W_OK) == 0) {
            return std::nullopt;
        }
        // Reading the note is enough to copy it, but removing it needs write permission on the
        // folder it lies in.
        return outcome(move_to_dir(locked + "/note.md", shm_.path()));
    });
    if (!answer) GTEST_SKIP() << "cannot run as a user without write access here";
    EXPECT_EQ(*answer, "Copied to " + shm_.at("note.md") + " but failed to remove " + locked +
                           "/note.md: Permission denied (os error 13)");
    // The finished copy is not taken back, so the note exists in both places and nothing is lost.
    EXPECT_EQ(read_file(shm_.at("note.md")), "note");
    EXPECT_EQ(read_file(locked + "/note.md"), "note");
}

TEST_F(CrossFileSystem, AnOrdinaryUsersReadOnlyFolderIsOpenedUpToRemoveItsSource) {
    // Root removes entries of a write-protected folder without asking, so the move runs as
    // an ordinary user who owns the tree, in a child.
    constexpr uid_t kNobody = 65534;
    const auto home = at("home");
    const auto src = home + "/tree";
    ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(src.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((src + "/locked").c_str(), 0755), 0);
    write_file(src + "/locked/kept.md", "kept");
    // The user must own "locked" to change its mode, and must own "home" because removing "tree"
    // needs write permission on the folder above it.
    for (const auto& path : {home, src, src + "/locked", src + "/locked/kept.md"}) {
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0) << path;
    }
    ASSERT_EQ(::chmod((src + "/locked").c_str(), 0555), 0);
    ASSERT_EQ(::chmod(tree_.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(shm_.path().c_str(), 0777), 0);
    const auto answer = run_in_child([&]() -> std::optional<std::string> {
        // Being just any ordinary user is not enough here: one who does not own the tree could not
        // open up the locked folder.
        if (!testing_support::drop_privileges() || ::geteuid() != kNobody) return std::nullopt;
        // Removing kept.md needs write permission on "locked", which its mode 0555 denies even to
        // the owner, so the move has to change the mode of the source folder first.
        return outcome(move_to_dir(src, shm_.path()));
    });
    if (!answer) GTEST_SKIP() << "cannot run as an ordinary user here";
    EXPECT_EQ(*answer, "ok");
    EXPECT_FALSE(present(src));
    EXPECT_EQ(read_file(shm_.at("tree/locked/kept.md")), "kept");
    // The mode is loosened for the source alone; the copy keeps the original 0555.
    EXPECT_EQ(stat_of(shm_.at("tree/locked")).st_mode & 07777, 0555U);
}

// The trash of a private data folder. GLib reads XDG_DATA_HOME once per process, so the test
// runs only where nothing asked for it before (ctest runs each test in a process of its own).
class Trash : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(data_.ok() && files_.ok());
        ::setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
        // This call makes GLib read the variable if it has not yet, so the variable must be set
        // before it. A different answer means an older value is held, perhaps the real data folder
        // of the user, and deleting would fill the real trash.
        if (std::string(g_get_user_data_dir()) != data_.path()) {
            GTEST_SKIP() << "GLib had read the data folder already in this process";
        }
    }
    // Holds the trash, while files_ holds what gets deleted. Both are made in the same place, so
    // that the files lie on the file system of this trash.
    TempTree data_;
    TempTree files_;
};

TEST_F(Trash, ADeletedFileAndFolderAreRestorableFromTheTrash) {
    write_file(files_.at("gone.md"), "restore me");
    ASSERT_EQ(::mkdir(files_.at("old").c_str(), 0755), 0);
    write_file(files_.at("old/.hidden"), "h");

    for (const char* name : {"gone.md", "old"}) {
        SCOPED_TRACE(name);
        const auto path = files_.at(name);
        EXPECT_EQ(outcome(delete_path(path)), "ok");
        EXPECT_FALSE(present(path));
        EXPECT_TRUE(present(data_.path() + "/Trash/files/" + name));
        const auto info = read_file(data_.path() + "/Trash/info/" + name + ".trashinfo");
        // The Path line in the info file is what a file manager needs to put the entry back.
        // Special characters are escaped in it, so this plain comparison suits paths made of
        // simple characters.
        EXPECT_NE(info.find("Path=" + path + "\n"), std::string::npos) << info;
    }
    EXPECT_EQ(read_file(data_.path() + "/Trash/files/gone.md"), "restore me");
    EXPECT_EQ(read_file(data_.path() + "/Trash/files/old/.hidden"), "h");
}

TEST_F(Trash, AFailureIsReportedWithGiosMessageAndDeletesNothing) {
    const auto missing = files_.at("missing.md");
    const auto result = delete_path(missing);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Cannot delete " + missing + ": ")) << result.error();
    // Asks for some text after the prefix without fixing GIO's wording, which can change with
    // version and language.
    EXPECT_GT(result.error().size(), ("Cannot delete " + missing + ": ").size());

    // Where no trash can be had (GIO refuses system mounts such as /dev/shm) the file stays.
    TempTree memory("/dev/shm");
    if (memory.ok()) {
        const auto kept = memory.at("kept.md");
        write_file(kept, "kept");
        const auto refused = delete_path(kept);
        ASSERT_FALSE(refused);
        EXPECT_TRUE(refused.error().starts_with("Cannot delete " + kept + ": ")) << refused.error();
        EXPECT_EQ(read_file(kept), "kept");
    }

    // The empty path would name the working folder and a NUL would cut the path short.
    EXPECT_EQ(outcome(delete_path("")), "Cannot delete : No such file or directory (os error 2)");
    write_file(files_.at("x"), "x");
    // The explicit length keeps the NUL and the "y" in the string. The error repeats the path with
    // the NUL in it, and comparing std::string values takes in what follows it.
    EXPECT_EQ(outcome(delete_path(files_.at("x") + std::string("\0y", 2))),
              "Cannot delete " + files_.at("x") + std::string("\0y", 2) +
                  ": file name contained an unexpected NUL byte");
    EXPECT_TRUE(present(files_.at("x")));
}

}  // namespace
}  // namespace veltrin

namespace veltrin {
namespace {

// New files and folders from the sidebar: created empty, never over anything that is there.
TEST(CreateEntries, CreateOnlyWhereNothingIsAndSayWhyNot) {
    testing_support::TempTree tree;
    ASSERT_TRUE(tree.ok());
    testing_support::write_file(tree.at("taken.md"), "keep");
    ASSERT_EQ(::mkdir(tree.at("folder").c_str(), 0755), 0);
    // A check that follows links would find nothing at this name, and a plain creating open would
    // then make a file called "nowhere" through the link.
    ASSERT_EQ(::symlink("nowhere", tree.at("dangling.md").c_str()), 0);
    struct Case {
        const char* rule;
        bool folder;
        std::string name;
        std::string expected;  // the path, or the error
    };
    // Unlike a new name in rename_path, a name here may contain "/", as folder/inner.md shows. The
    // folder above it has to exist already, and a missing one is not created.
    const std::vector<Case> cases = {
        {"a new file", false, "Untitled.md", tree.at("Untitled.md")},
        {"a new folder", true, "Drafts", tree.at("Drafts")},
        {"a file over a file", false, "taken.md", tree.at("taken.md") + " already exists"},
        {"a file over a folder", false, "folder", tree.at("folder") + " already exists"},
        {"a folder over a file", true, "taken.md", tree.at("taken.md") + " already exists"},
        {"a file over a dangling link", false, "dangling.md",
         tree.at("dangling.md") + " already exists"},
        {"a name below a missing folder", false, "missing/x.md",
         "Cannot create " + tree.at("missing/x.md") + ": No such file or directory (os error 2)"},
        {"a name inside an existing folder", false, "folder/inner.md", tree.at("folder/inner.md")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        // Both functions give back the full path of what they made, so the caller need not join
        // the folder and the name again.
        const auto created =
            c.folder ? create_dir(tree.path(), c.name) : create_file(tree.path(), c.name);
        EXPECT_EQ(created ? created.value() : created.error(), c.expected);
    }
    // Refusing is not enough: the file that was in the way must keep its content and not be
    // emptied by the attempt.
    EXPECT_EQ(testing_support::read_file(tree.at("taken.md")), "keep");
    EXPECT_EQ(testing_support::read_file(tree.at("Untitled.md")), "");
    struct stat info {};
    ASSERT_EQ(::stat(tree.at("Drafts").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

}  // namespace
}  // namespace veltrin
