/*
 * Checks folder listing from its path helpers up to the JSON answer of its command. The helpers
 * join_path, is_same_or_inside, lower_case_key and sort_listing run on plain tables, while the
 * list_dir tests build real entries in a TempTree and compare names, paths and error texts with
 * what comes back. The command tests send a name and JSON arguments through route, which calls
 * route_command with a runner that fails the test when used and turns the reply into one string.
 */
#include "native/files/list_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unicode/uloc.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "native/commands.hpp"
#include "native/files/path_rules.hpp"
#include "tests/native/temp_tree.hpp"

namespace veltrin {
namespace {

using testing_support::run_in_child;
using testing_support::TempTree;
using testing_support::write_file;

std::vector<std::string> names_of(const std::vector<DirEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    return names;
}

// Lists `path` and answers the names, or the error text prefixed with "error: ".
std::vector<std::string> listed_names(const std::string& path) {
    const auto listed = list_dir(path);
    // An error becomes a list with one element, so a comparison with an empty listing fails and
    // shows the error text.
    if (!listed) return {"error: " + listed.error()};
    return names_of(listed.value());
}

// The join works on text alone. A slash is added when the folder is not empty and does not end in
// one, so /home/u with an empty name gives /home/u/, and slashes already inside the folder are not
// tidied.
TEST(JoinPath, AppendsWithOneSlashAndLetsAnAbsoluteNameReplaceTheFolder) {
    struct Case {
        const char* rule;
        std::string folder, name, expected;
    };
    const std::vector<Case> cases = {
        {"a slash goes between folder and name", "/home/u", "a.md", "/home/u/a.md"},
        {"no slash is doubled after a trailing one", "/home/u/", "a.md", "/home/u/a.md"},
        {"the root takes the name directly", "/", "a.md", "/a.md"},
        {"an empty folder gives the name alone", "", "a.md", "a.md"},
        {"a relative folder stays relative", "notes", "a.md", "notes/a.md"},
        {"a relative path below the folder is appended", "/home/u", "x/y.md", "/home/u/x/y.md"},
        {"an absolute name replaces the folder", "/home/u", "/etc/x", "/etc/x"},
        {"an empty name leaves a trailing slash", "/home/u", "", "/home/u/"},
        {"repeated slashes in the folder are kept", "/home//u", "a", "/home//u/a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(join_path(c.folder, c.name), c.expected);
    }
}

// A shared text prefix is not enough: /a/xy starts with /a/x but goes on with y instead of a
// slash, so it lies outside. Equal paths count as inside, and the root, which already ends in a
// slash, contains /a.
TEST(IsSameOrInside, ComparesWholeComponents) {
    struct Case {
        std::string outer, inner;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"/a/x", "/a/x", true},     {"/a/x", "/a/x/y", true}, {"/a/x", "/a/xy", false},
        {"/a/x", "/a", false},      {"/", "/a", true},        {"/a/x", "/b/x/y", false},
        {"/a/x", "/a/x/y/z", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outer + " vs " + c.inner);
        EXPECT_EQ(is_same_or_inside(c.outer, c.inner), c.expected);
    }
}

TEST(LowerCaseKey, UsesFullRootLocaleLowerCasingWithItsSpecialCases) {
    struct Case {
        const char* rule;
        std::string name, expected;
    };
    const std::vector<Case> cases = {
        {"ASCII capitals fold", "B.md", "b.md"},
        {"a capital sigma ending a word becomes a final sigma", "ΟΔΟΣ", "οδος"},
        {"a sigma before a dot and more letters is not final", "ΑΣ.md", "ασ.md"},
        {"a capital I with dot becomes i and a combining dot", "\u0130x", "i\u0307x"},
        {"a plain capital I becomes a dotted i, never the Turkish dotless one", "INDEX", "index"},
        {"the empty name stays empty", "", ""},
    };
    // The process's default locale must not matter.
    UErrorCode status = U_ZERO_ERROR;
    // Copied because the pointer belongs to ICU and the default is about to change.
    const std::string previous = uloc_getDefault();
    uloc_setDefault("tr_TR", &status);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(lower_case_key(c.name), c.expected);
    }
    // EXPECT_EQ does not leave the test on a mismatch, so later tests in this process get the old
    // locale back even when a row fails.
    uloc_setDefault(previous.c_str(), &status);
}

TEST(ListDir, PutsFoldersFirstThenOrdersByLowerCasedNameAsUtf8Bytes) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    for (const char* folder : {"Docs", ".git", "zeta-folder"}) {
        ASSERT_EQ(::mkdir(tree.at(folder).c_str(), 0755), 0);
    }
    for (const char* file :
         {"B.md", "a.md", "_x.md", "file2.md", "file10.md", "Zeta.md", "alpha.md", "\u0391\u03a3",
          "\u03b1\u03c2!", "\u0130x", "ia", "iz", ".env"}) {
        write_file(tree.at(file), "x");
    }
    const auto listed = list_dir(tree.path());
    ASSERT_TRUE(listed) << listed.error();
    // Folders first; the underscore sorts before letters; B.md counts as b.md; file10.md
    // before file2.md (no natural order); "ΑΣ" lower-cases to "ας", which is a prefix of
    // "ας!"; U+0130 lower-cases to i and U+0307, whose lead byte sorts after every ASCII
    // letter; dot-names are left out.
    EXPECT_EQ(names_of(listed.value()),
              (std::vector<std::string>{"Docs", "zeta-folder", "_x.md", "a.md", "alpha.md", "B.md",
                                        "file10.md", "file2.md", "ia", "iz", "\u0130x", "Zeta.md",
                                        "\u0391\u03a3", "\u03b1\u03c2!"}));
    // Lower-casing serves the order alone: name and path keep the spelling on disk, as with B.md.
    for (const auto& entry : listed.value()) {
        EXPECT_EQ(entry.path, tree.path() + "/" + entry.name);
        EXPECT_EQ(entry.is_dir, entry.name == "Docs" || entry.name == "zeta-folder") << entry.name;
    }
}

// Calls sort_listing directly, since the order in which a disk hands out names cannot be chosen.
// The paths 1 to 5 mark the incoming positions: folder b goes first, a follows, and the three
// names that become readme.md keep their order 1, 2, 4.
TEST(ListDir, KeepsTheFileSystemOrderOfNamesThatLowerCaseAlike) {
    std::vector<DirEntry> entries = {
        {"README.md", "1", false}, {"readme.md", "2", false}, {"b", "3", true},
        {"ReadMe.md", "4", false}, {"a", "5", false},
    };
    sort_listing(entries);
    std::vector<std::string> paths;
    for (const auto& entry : entries) paths.push_back(entry.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"3", "5", "1", "2", "4"}));
}

TEST(ListDir, TreatsLinksAsFilesAndNeverFollowsThem) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    ASSERT_EQ(::mkdir(tree.at("real").c_str(), 0755), 0);
    write_file(tree.at("real/inside.md"), "x");
    ASSERT_EQ(::symlink("real", tree.at("link-to-folder").c_str()), 0);
    ASSERT_EQ(::symlink("real/inside.md", tree.at("link-to-file").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", tree.at("dangling").c_str()), 0);

    const auto listed = list_dir(tree.path());
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(names_of(listed.value()),
              (std::vector<std::string>{"real", "dangling", "link-to-file", "link-to-folder"}));
    EXPECT_TRUE(listed.value()[0].is_dir);
    // Starts at 1 because slot 0 holds real, the one true folder; link-to-folder must answer false
    // although its target is a folder.
    for (std::size_t i = 1; i < listed.value().size(); ++i) EXPECT_FALSE(listed.value()[i].is_dir);
}

TEST(ListDir, TurnsANameThatIsNotUtf8IntoReplacementCharacters) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    // The bytes 0xFF and 0xFE cannot occur in UTF-8, and each becomes a U+FFFD of its own. The
    // path gets the same replacement, so it no longer spells the name on disk.
    write_file(tree.at("bad\xff\xfe.md"), "x");
    const auto listed = list_dir(tree.path());
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed.value().size(), 1U);
    EXPECT_EQ(listed.value()[0].name, "bad\uFFFD\uFFFD.md");
    EXPECT_EQ(listed.value()[0].path, tree.path() + "/bad\uFFFD\uFFFD.md");
}

TEST(ListDir, AnswersAnEmptyFolderWithNoEntriesAndKeepsATrailingSlash) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    EXPECT_EQ(listed_names(tree.path()), std::vector<std::string>{});
    write_file(tree.at("a.md"), "x");
    const auto listed = list_dir(tree.path() + "/");
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(listed.value()[0].path, tree.path() + "/a.md");
}

TEST(ListDir, ReportsEachFailureWithThePathAsReceived) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    write_file(tree.at("file.md"), "x");
    struct Case {
        const char* rule;
        std::string path, expected;
    };
    // The NUL row gives explicit lengths because a string built from a plain literal stops at the
    // NUL: /tmp, the NUL and x make 6 bytes, and the 12 of the prefix bring the message to 18.
    const std::vector<Case> cases = {
        {"an empty path is not found", "", "Cannot list : No such file or directory (os error 2)"},
        {"a missing folder is not found", tree.at("missing"),
         "Cannot list " + tree.at("missing") + ": No such file or directory (os error 2)"},
        {"a file is not a folder", tree.at("file.md"),
         "Cannot list " + tree.at("file.md") + ": Not a directory (os error 20)"},
        {"a NUL is refused", std::string("/tmp\0x", 6),
         std::string("Cannot list /tmp\0x", 18) + ": file name contained an unexpected NUL byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const auto listed = list_dir(c.path);
        ASSERT_FALSE(listed);
        EXPECT_EQ(listed.error(), c.expected);
    }
}

TEST(ListDir, ReportsAFolderItMayNotRead) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    // The ordinary user must be able to pass through the tree, so that the refusal comes from the
    // 0700 mode of locked and not from the folder above it.
    ASSERT_EQ(::chmod(tree.path().c_str(), 0755), 0);
    const auto locked = tree.at("locked");
    ASSERT_EQ(::mkdir(locked.c_str(), 0700), 0);
    write_file(locked + "/a.md", "x");
    // Root reads every folder, so the listing runs as an ordinary user in a child.
    const auto answer = run_in_child([&]() -> std::optional<std::string> {
        // No value means the privileges could not be dropped, which the parent turns into a skip
        // instead of a failure.
        if (!testing_support::drop_privileges()) return std::nullopt;
        const auto listed = list_dir(locked);
        return listed ? std::string("listed") : listed.error();
    });
    if (!answer) GTEST_SKIP() << "cannot run as an ordinary user here";
    EXPECT_EQ(*answer, "Cannot list " + locked + ": Permission denied (os error 13)");
}

// A runner for synchronous commands, which must never use it.
class NoRunner final : public TaskRunner {
public:
    void submit(std::function<void()>) override { ADD_FAILURE() << "a task was submitted"; }
};

// Folds the outcomes into one string: "not a command" when route_command declines the name, "no
// answer" when the callback has not run by the time it returns, otherwise "ok" with the dumped
// JSON or "error" with the text. The callback writes to a local by reference, so it must not be
// called after route has returned.
std::string route(const std::string& name, const nlohmann::json& arguments) {
    NoRunner runner;
    std::string answered = "no answer";
    const bool taken = route_command(
        command_table(), name, arguments,
        [&](Answer answer) {
            answered = answer.ok ? "ok " + answer.value.dump() : "error " + answer.error;
        },
        runner);
    return taken ? answered : "not a command";
}

TEST(ListDirCommand, AnswersEntriesWithTheKeysInTheOrderNamePathIsDir) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    ASSERT_EQ(::mkdir(tree.at("Docs").c_str(), 0755), 0);
    write_file(tree.at("a.md"), "x");
    // Compares text because equal JSON values would not show the key order. The default nlohmann
    // object sorts its keys and would put is_dir first, so the answer has to keep insertion order.
    EXPECT_EQ(route("list_dir", {{"path", tree.path()}}),
              "ok [{\"name\":\"Docs\",\"path\":\"" + tree.at("Docs") +
                  "\",\"is_dir\":true},{\"name\":\"a.md\",\"path\":\"" + tree.at("a.md") +
                  "\",\"is_dir\":false}]");
}

TEST(ListDirCommand, ThePathCommandsTakeTheirNamedStringArguments) {
    struct Case {
        std::string command;
        nlohmann::json arguments;
        std::string expected;
    };
    // Rows with bad arguments show the check of key and type. The others use values that the
    // operation itself refuses, such as / for a rename, so its error text proves that they
    // arrived. An empty object is written out because empty braces would give null.
    const std::vector<Case> cases = {
        {"list_dir", nlohmann::json::object(),
         "error invalid args `path` for command `list_dir`: command list_dir missing required key "
         "path"},
        {"rename_path",
         {{"from", "/"}},
         "error invalid args `newName` for command `rename_path`: command rename_path missing "
         "required key newName"},
        {"rename_path", {{"from", "/"}, {"newName", "x"}}, "error / has no parent directory"},
        {"move_to_dir",
         {{"from", 1}, {"destDir", "/tmp"}},
         "error invalid args `from` for command `move_to_dir`: invalid type: number, expected a "
         "string"},
        {"move_to_dir", {{"from", "/"}, {"destDir", "/tmp"}}, "error / has no file name"},
        {"delete_path",
         {{"path", ""}},
         "error Cannot delete : No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + " " + c.arguments.dump());
        EXPECT_EQ(route(c.command, c.arguments), c.expected);
    }
}

}  // namespace
}  // namespace veltrin
