/*
 * Checks, table by table, how slash-separated paths are split into parent and file name and how a
 * relative path is made absolute. Nothing is created on disk, so the expected values depend on the
 * text of each path alone. Parent and file name are tested on largely the same inputs, so the two
 * tables can be read side by side: "/home/u/./" gives "/home" in one and "u" in the other. Each
 * row carries its rule as a sentence, which is printed when the row fails.
 */
#include "native/files/path_rules.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace veltrin {
namespace {

// An empty optional and an empty string are different answers: "a.md" has a parent, which is "",
// while "/" has none. The unnamed namespace lets another test source define its own PathCase
// without a clash at link time.
struct PathCase {
    const char* rule;
    std::string path;
    std::optional<std::string> expected;
};

// Dots are dropped except at the front: "a/./b" gives "a", but "./a" gives ".". A ".." is not
// resolved against the name before it, so "a/b/../c" gives "a/b/.." rather than "a".
TEST(ParentPath, TheParentIsThePathUpToTheLastComponentIgnoringSlashesAndDots) {
    const std::vector<PathCase> cases = {
        {"an absolute file's parent is its folder", "/home/u/a.md", "/home/u"},
        {"a bare name has the empty parent", "a.md", ""},
        {"the root has no parent", "/", std::nullopt},
        {"the empty path has no parent", "", std::nullopt},
        {"repeated slashes alone are the root", "///", std::nullopt},
        {"a name under the root has the root as parent", "/a", "/"},
        {"a trailing slash is ignored", "a/b/", "a"},
        {"a trailing slash on an absolute folder is ignored", "/home/u/", "/home"},
        {"repeated slashes count as one", "a//b", "a"},
        {"repeated slashes before the last component are not kept", "/home//u", "/home"},
        {"a leading dot is a component of its own", "./a", "."},
        {"a trailing dot component is ignored", "a/.", ""},
        {"a dot component inside the path is ignored", "a/./b", "a"},
        {"a trailing slash and dot are both ignored", "/home/u/./", "/home"},
        {"a trailing .. is a component whose parent is what precedes it", "a/..", "a"},
        {".. under the root has the root as parent", "/..", "/"},
        {".. alone has the empty parent", "..", ""},
        {"a dot alone has the empty parent", ".", ""},
        {".. inside the path is kept in the parent", "a/b/../c", "a/b/.."},
        {"three dots are an ordinary name", "a/...", "a"},
    };
    for (const auto& c : cases) {
        // The trace puts the rule and the path into the failure message, and EXPECT lets the
        // remaining rows run after a mismatch.
        SCOPED_TRACE(std::string(c.rule) + " [" + c.path + "]");
        EXPECT_EQ(parent_path(c.path), c.expected);
    }
}

// Here ".." counts as a component but not as a name, so "a/.." has the parent "a" yet no file
// name. Trailing dots are skipped first, which is why "a/." still yields "a".
TEST(FileName, TheFileNameIsTheLastComponentWhenItIsAName) {
    const std::vector<PathCase> cases = {
        {"an absolute file's name is its last component", "/home/u/a.md", "a.md"},
        {"a bare name is its own file name", "a.md", "a.md"},
        {"the root has no file name", "/", std::nullopt},
        {"the empty path has no file name", "", std::nullopt},
        {"a name under the root is the file name", "/a", "a"},
        {"a trailing slash is ignored", "a/b/", "b"},
        {"a trailing slash on an absolute folder is ignored", "/home/u/", "u"},
        {"repeated slashes count as one", "a//b", "b"},
        {"a name after a leading dot is the file name", "./a", "a"},
        {"a trailing dot component is ignored", "a/.", "a"},
        {"a trailing slash and dot are both ignored", "/home/u/./", "u"},
        {"a path ending in .. has no file name", "a/..", std::nullopt},
        {".. alone has no file name", "..", std::nullopt},
        {"a dot alone has no file name", ".", std::nullopt},
        {"a hidden file's name keeps its dot", "dir/.hidden", ".hidden"},
        {"three dots are an ordinary name", "a/...", "..."},
        {"spaces in a name are kept", "/tmp/my notes.md", "my notes.md"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " [" + c.path + "]");
        EXPECT_EQ(file_name(c.path), c.expected);
    }
}

TEST(AbsolutePath, ARelativePathIsJoinedToTheLaunchingFolderAndOtherwiseKeptAsGiven) {
    // Path comes before folder, as in the call below. Both are strings, so swapping them would
    // still compile.
    struct Case {
        const char* rule;
        std::string path;
        std::string folder;
        std::string expected;
    };
    // The result is joined but not normalised: "../a.md" in "/home/u" stays "/home/u/../a.md". An
    // empty or relative folder leaves the path unchanged, so the result can still be relative.
    const std::vector<Case> cases = {
        {"a bare name goes under the folder", "notes.md", "/home/u", "/home/u/notes.md"},
        {"a relative path goes under the folder", "docs/a.md", "/home/u", "/home/u/docs/a.md"},
        {"an absolute path is kept", "/srv/a.md", "/home/u", "/srv/a.md"},
        {"a dot component is kept as given", "./a.md", "/home/u", "/home/u/./a.md"},
        {"a .. component is kept as given", "../a.md", "/home/u", "/home/u/../a.md"},
        {"a folder ending in a slash gets no second one", "a.md", "/home/u/", "/home/u/a.md"},
        {"under the root", "a.md", "/", "/a.md"},
        {"spaces and a leading tilde are ordinary text", " ~a b.md", "/w", "/w/ ~a b.md"},
        {"the empty path stays empty", "", "/home/u", ""},
        {"without a folder the path is kept", "a.md", "", "a.md"},
        {"a relative folder is not used", "a.md", "home/u", "a.md"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " [" + c.path + "] in [" + c.folder + "]");
        EXPECT_EQ(absolute_path(c.path, c.folder), c.expected);
    }
}

}  // namespace
}  // namespace veltrin
