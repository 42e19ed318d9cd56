/*
 * Runs open_file and save_file against real files in a temporary folder and compares the bytes,
 * error texts and metadata that result. Tests prepare files, links or modes with plain system
 * calls, call one of the two functions, then look at the disk again through helpers such as
 * read_file, entries and stat_of, so a save is not judged by its own answer alone. Expected errors
 * are built from a verb, the path as passed in and a cause. Tests that lower privileges or limit
 * file size do so in a child process, because those changes would otherwise carry over into later
 * tests.
 */
#include "native/files/read_save.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "native/files/system_error.hpp"
#include "tests/native/temp_tree.hpp"

namespace veltrin {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Serves as both user and group id in SaveKeepsOwnerAndGroup. It has to differ from root's 0, or a
// file newly created by root would look as if its owner had been kept.
constexpr uid_t kNobody = 65534;

class ReadSaveTest : public TempFolderTest {};

// Uses lstat, not stat, so a symbolic link is reported as itself; the S_ISLNK checks below depend
// on that. If the call fails, the test is marked as failed and the caller gets a zeroed struct.
struct stat stat_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Folds success and failure into one string, so a single EXPECT_EQ covers both and a failed
// comparison prints the actual error text.
std::string outcome(const Result<Nothing>& result) { return result ? "ok" : result.error(); }

TEST(SystemErrorText, IsTheLibraryMessageAndTheCode) {
    EXPECT_EQ(system_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(system_error_text(EACCES), "Permission denied (os error 13)");
    EXPECT_EQ(system_error_text(EISDIR), "Is a directory (os error 21)");
    // For a code without a message of its own, only the ending is fixed: the number has to appear
    // once in the library's text and once more in the suffix. The words before it are left open.
    const std::string unknown = system_error_text(123456);
    EXPECT_TRUE(unknown.ends_with("123456 (os error 123456)")) << unknown;
}

TEST_F(ReadSaveTest, OpenAnswersTheBytesUnchanged) {
    const struct {
        const char* rule;
        // A std::string rather than a char pointer, so a case can hold a NUL: std::string("a\0b",
        // 3) keeps three bytes, while the bare literal would end after the a.
        std::string bytes;
    } cases[] = {
        {"empty file answers empty text", ""},
        {"byte-order mark is kept", "\xEF\xBB\xBF# Title\n"},
        {"CRLF line endings are kept", "a\r\nb\r\n"},
        {"lone CR line endings are kept", "a\rb\r"},
        {"no final newline is added", "last line"},
        {"boundary code points are valid",
         "\xED\x9F\xBF \xEE\x80\x80 \xEF\xBF\xBF \xF0\x90\x80\x80 \xF4\x8F\xBF\xBF"},
        {"NUL bytes in the text come through", std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const std::string path = at("doc.md");
        write_file(path, c.bytes);
        const auto result = open_file(path);
        // ASSERT leaves the whole test at the first failing case, which keeps value() from being
        // read on a failed result.
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result.value(), c.bytes);
    }
}

// One bad sequence is enough to refuse the whole file: nothing is replaced or dropped, and valid
// text before it, as in the case that starts with "ok ", does not help. The bad forms share one
// message, so callers cannot tell them apart by the text.
TEST_F(ReadSaveTest, OpenRejectsInvalidUtf8) {
    const struct {
        const char* rule;
        std::string bytes;
    } cases[] = {
        {"Latin-1 byte", "caf\xE9"},
        {"stray continuation byte", "a\x80"},
        {"overlong two-byte form", "\xC0\xAF"},
        {"overlong three-byte form", "\xE0\x80\xAF"},
        {"overlong four-byte form", "\xF0\x80\x80\xAF"},
        {"surrogate code point", "\xED\xA0\x80"},
        {"code point above U+10FFFF", "\xF4\x90\x80\x80"},
        {"lead byte beyond F4", "\xF5\x80\x80\x80"},
        {"sequence cut short by end of file", "ok \xE2\x82"},
        {"sequence cut short by ASCII", "\xE2\x82x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const std::string path = at("latin1.md");
        write_file(path, c.bytes);
        const auto result = open_file(path);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "Cannot read " + path + ": stream did not contain valid UTF-8");
    }
}

// The path must appear in the message exactly as passed in, with no tidying: the double slash and
// the blank before .md in the first case have to survive.
TEST_F(ReadSaveTest, OpenFailuresNameThePathAsReceived) {
    const struct {
        const char* rule;
        // The NUL case passes a length of 7 because "/a\0b.md" is seven bytes with the NUL
        // counted. The expected message is built from this same string, so the bytes after the NUL
        // are compared too.
        std::string path;
        std::string cause;
    } cases[] = {
        {"missing file", dir_ + "//no such file .md", "No such file or directory (os error 2)"},
        {"folder", dir_, "Is a directory (os error 21)"},
        {"NUL in path", dir_ + std::string("/a\0b.md", 7),
         "file name contained an unexpected NUL byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const auto result = open_file(c.path);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "Cannot read " + c.path + ": " + c.cause);
    }
}

TEST_F(ReadSaveTest, SaveWritesTheBytesUnchanged) {
    const struct {
        const char* rule;
        std::string content;
    } cases[] = {
        {"empty content leaves an empty file", ""},
        {"CRLF is written again", "a\r\nb\r\n"},
        {"lone CR is written again", "a\rb\r"},
        {"byte-order mark is written again",
         "\xEF\xBB\xBF"
         "text"},
        {"no final newline is added", "no newline"},
        {"multi-byte text", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x93\x9D\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const std::string path = at("doc.md");
        ASSERT_EQ(outcome(save_file(path, c.content)), "ok");
        EXPECT_EQ(read_file(path), c.content);
        // The content is read back twice: read_file shows what is on disk, and open_file shows
        // that a saved text can be opened again without change.
        const auto reread = open_file(path);
        ASSERT_TRUE(reread) << reread.error();
        EXPECT_EQ(reread.value(), c.content);
    }
    // All the cases saved to the same name, so any other entry here would be a leftover of the
    // saving itself.
    EXPECT_EQ(entries(dir_), std::vector<std::string>{"doc.md"});
}

TEST_F(ReadSaveTest, SaveOverLongerFileLeavesNoTail) {
    const std::string path = at("doc.md");
    // 10000 bytes are replaced by the 5 of "short". A save that wrote over the start without
    // cutting the file would leave 9995 x characters behind.
    write_file(path, std::string(10000, 'x'));
    ASSERT_EQ(outcome(save_file(path, "short")), "ok");
    EXPECT_EQ(read_file(path), "short");
    EXPECT_EQ(entries(dir_), std::vector<std::string>{"doc.md"});
}

TEST_F(ReadSaveTest, SaveFailuresChangeNothing) {
    ASSERT_EQ(::mkdir(at("folder").c_str(), 0755), 0);
    // The link's text names the link itself, so following it never reaches a file and the system
    // gives up with its loop error.
    ASSERT_EQ(::symlink("loop.md", at("loop.md").c_str()), 0);
    // Taken after the folder and the link exist, so it is the exact state that each failing save
    // must leave behind.
    const std::vector<std::string> before = entries(dir_);
    const struct {
        const char* rule;
        std::string path;
        std::string cause;
    } cases[] = {
        {"missing folder is not created", at("missing/doc.md"),
         "No such file or directory (os error 2)"},
        {"path naming a folder", at("folder"), "Is a directory (os error 21)"},
        {"path ending in a slash", at("new.md/"), "Is a directory (os error 21)"},
        {"symbolic link loop", at("loop.md"), "Too many levels of symbolic links (os error 40)"},
        {"NUL in path", dir_ + std::string("/a\0b.md", 7),
         "file name contained an unexpected NUL byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(outcome(save_file(c.path, "text")), "Cannot save " + c.path + ": " + c.cause);
        EXPECT_EQ(entries(dir_), before);
        // The folder that one case names as its target is checked on its own, since a failed save
        // could have left something inside it.
        EXPECT_TRUE(entries(at("folder")).empty());
    }
}

TEST_F(ReadSaveTest, SaveKeepsPermissionBits) {
    // None of these modes is 0644, which a newly created file gets under the common umask 022, so
    // a save that lost the old mode would show up there.
    for (const mode_t mode : {0600, 0640, 0755}) {
        // The trace prints the mode in decimal: 0600 appears as 384, 0640 as 416 and 0755 as 493.
        SCOPED_TRACE(mode);
        const std::string path = at("doc.md");
        write_file(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_EQ(outcome(save_file(path, "new")), "ok");
        EXPECT_EQ(read_file(path), "new");
        // The mask drops the file type bits that st_mode also carries and keeps the permission
        // bits along with set-id and sticky.
        EXPECT_EQ(stat_of(path).st_mode & 07777, mode);
    }
}

TEST_F(ReadSaveTest, NewFileGetsTheModeCreationWouldGive) {
    // Creation normally asks for 0666, and the umask takes bits away: 0666 without 027 is 0640.
    // The umask belongs to the whole process, so it is put back before the first assertion that
    // could leave the test.
    const mode_t previous = ::umask(027);
    const auto result = save_file(at("new.md"), "text");
    ::umask(previous);
    ASSERT_EQ(outcome(result), "ok");
    EXPECT_EQ(stat_of(at("new.md")).st_mode & 07777, 0640u);
}

TEST_F(ReadSaveTest, SaveKeepsOwnerAndGroup) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "changing a file's owner needs root";
    }
    const std::string path = at("doc.md");
    write_file(path, "old");
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(outcome(save_file(path, "new")), "ok");
    // The test runs as root here, so a file created anew would belong to user 0. Seeing kNobody
    // means the save kept the old owner or gave it back.
    EXPECT_EQ(stat_of(path).st_uid, kNobody);
    EXPECT_EQ(stat_of(path).st_gid, kNobody);
}

TEST_F(ReadSaveTest, SaveGoesThroughSymbolicLinksToTheirTarget) {
    // alias.md -> links/current.md -> ../docs/real.md: relative texts resolve against the
    // folder of the link that holds them.
    ASSERT_EQ(::mkdir(at("docs").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(at("links").c_str(), 0755), 0);
    write_file(at("docs/real.md"), "old");
    ASSERT_EQ(::symlink("../docs/real.md", at("links/current.md").c_str()), 0);
    ASSERT_EQ(::symlink("links/current.md", at("alias.md").c_str()), 0);

    ASSERT_EQ(outcome(save_file(at("alias.md"), "new")), "ok");

    EXPECT_EQ(read_file(at("docs/real.md")), "new");
    // Renaming a new file over alias.md would also make "new" readable there, but would turn the
    // link into a regular file and leave docs/real.md old. Both links therefore have to be links
    // still.
    EXPECT_TRUE(S_ISLNK(stat_of(at("alias.md")).st_mode));
    EXPECT_TRUE(S_ISLNK(stat_of(at("links/current.md")).st_mode));
    EXPECT_EQ(fs::read_symlink(at("links/current.md")), "../docs/real.md");
    // Neither the target's folder nor the folder of the inner link may keep a helper file from the
    // save.
    EXPECT_EQ(entries(at("docs")), std::vector<std::string>{"real.md"});
    EXPECT_EQ(entries(at("links")), std::vector<std::string>{"current.md"});
}

// A link to a missing file counts as a new file at the link's target: created.md appears and
// link.md stays a link. Compare the loop in SaveFailuresChangeNothing, which has no target to
// create.
TEST_F(ReadSaveTest, SaveThroughDanglingLinkCreatesItsTarget) {
    ASSERT_EQ(::symlink("created.md", at("link.md").c_str()), 0);
    ASSERT_EQ(outcome(save_file(at("link.md"), "new")), "ok");
    EXPECT_TRUE(S_ISLNK(stat_of(at("link.md")).st_mode));
    EXPECT_EQ(read_file(at("created.md")), "new");
    EXPECT_EQ(entries(dir_), (std::vector<std::string>{"created.md", "link.md"}));
}

TEST_F(ReadSaveTest, HardLinkedFileIsRewrittenInPlace) {
    write_file(at("a.md"), "old content that is longer");
    ASSERT_EQ(::link(at("a.md").c_str(), at("b.md").c_str()), 0);
    const ino_t inode = stat_of(at("a.md")).st_ino;

    ASSERT_EQ(outcome(save_file(at("a.md"), "new")), "ok");

    EXPECT_EQ(read_file(at("a.md")), "new");
    EXPECT_EQ(read_file(at("b.md")), "new");
    EXPECT_EQ(stat_of(at("a.md")).st_ino, inode);
    EXPECT_EQ(stat_of(at("a.md")).st_nlink, 2u);
    EXPECT_EQ(entries(dir_), (std::vector<std::string>{"a.md", "b.md"}));
}

TEST_F(ReadSaveTest, AccessRulesOfTheSystemApply) {
    // The cases run as an ordinary user, so the test folder must be reachable for one.
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    const std::string denied = "Permission denied (os error 13)";
    const struct {
        const char* rule;
        mode_t folder_mode;
        std::optional<mode_t> file_mode;   // no file when empty
        bool read;                         // open_file instead of save_file
        std::string cause;                 // empty: succeeds
        std::optional<std::string> after;  // the file's content afterwards; empty: absent
    } cases[] = {
        {"read-only file is not saved and stays unchanged", 0777, 0444, false, denied, "old"},
        {"unreadable file cannot be read", 0777, 0000, true, denied, "old"},
        {"writable file in a read-only folder is saved in place", 0555, 0666, false, "", "new"},
        {"new file in a read-only folder is not created", 0555, std::nullopt, false, denied,
         std::nullopt},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const std::string folder = at("case" + std::to_string(index++));
        const std::string path = folder + "/doc.md";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        if (c.file_mode) {
            write_file(path, "old");
            ASSERT_EQ(::chmod(path.c_str(), *c.file_mode), 0);
        }
        // The final mode is set last, because an ordinary user could not create doc.md in a 0555
        // folder. It is set by chmod because the umask cuts the mode given to mkdir: 0777 under
        // 022 would become 0755.
        ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);

        // Root passes the permission checks tested here, so the call runs in a child that has
        // given up its privileges. An empty answer means the child could not be set up, which is
        // kept apart from an error text returned by open_file or save_file.
        const auto answer = run_in_child([&]() -> std::optional<std::string> {
            if (!drop_privileges() || ::access(folder.c_str(), X_OK) != 0) {
                return std::nullopt;
            }
            if (c.read) {
                const auto result = open_file(path);
                return result ? "ok" : result.error();
            }
            return outcome(save_file(path, "new"));
        });
        if (!answer) {
            GTEST_SKIP() << "cannot run as an ordinary user that reaches " << folder;
        }

        const std::string verb = c.read ? "Cannot read " : "Cannot save ";
        EXPECT_EQ(*answer, c.cause.empty() ? "ok" : verb + path + ": " + c.cause);
        // Let the test itself look, also when it does not run as root.
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        if (c.file_mode) {
            // Without this, the case with mode 0000 could not be read back by a test running as an
            // ordinary user.
            ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        }
        if (c.after) {
            EXPECT_EQ(read_file(path), *c.after);
            EXPECT_EQ(entries(folder), std::vector<std::string>{"doc.md"});
        } else {
            EXPECT_TRUE(entries(folder).empty());
        }
    }
}

TEST_F(ReadSaveTest, WriteFailingPartWayLeavesTheOldFileWhole) {
    const std::string path = at("doc.md");
    const std::string old_content = "# Notes\n\nThe old text that must survive intact.\n";
    write_file(path, old_content);

    // The child may write at most 1000 bytes to any file, so saving 100 KB fails after a
    // partial write with "File too large".
    const auto answer = run_in_child([&]() -> std::optional<std::string> {
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return std::nullopt;
        }
        // Only the soft limit is lowered, which needs no privilege. It applies to the child alone,
        // so the parent can still write its own files.
        limit.rlim_cur = 1000;
        // SIGXFSZ ends a process by default. With the signal ignored, the write that crosses the
        // limit returns an error instead, and save_file gets the chance to clean up and answer.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) {
            return std::nullopt;
        }
        return outcome(save_file(path, std::string(100 * 1024, 'n')));
    });
    ASSERT_TRUE(answer.has_value()) << "child could not limit its file size";

    EXPECT_TRUE(answer->starts_with("Cannot save " + path + ": ")) << *answer;
    EXPECT_NE(answer->find("(os error 27)"), std::string::npos) << *answer;
    // The old text being whole shows that the partial write did not go into doc.md, and the
    // listing shows that the unfinished data was removed again.
    EXPECT_EQ(read_file(path), old_content);
    EXPECT_EQ(entries(dir_), std::vector<std::string>{"doc.md"});
}

}  // namespace
}  // namespace veltrin
