// The path rules read the Windows way; they run in both builds, since the rules are text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "native/files/path_rules.hpp"

namespace veltrin {
namespace {

// Passed explicitly in each call below, so that the Windows reading is tested whatever style the
// functions use when none is given.
constexpr auto kWin = PathStyle::windows;

// As with the slash-style rules, an empty optional means there is no such part, while "" is the
// parent of a bare name.
struct PathCase {
    const char* rule;
    std::string path;
    std::optional<std::string> expected;
};

// What counts as a root decides both the result and where climbing stops. "C:\a.md" gives "C:\"
// with its separator, because "C:" alone would mean a drive-relative place, whereas
// "C:\notes\a.md" gives "C:\notes" without one. A share counts as a root with or without its
// trailing backslash, so neither form has a parent.
TEST(WindowsPathRules, TheParentDropsTheLastComponentAndRootsHaveNone) {
    // The raw strings hold backslashes as they stand, so the doubled one in the repeated-separator
    // row really is two characters.
    const std::vector<PathCase> cases = {
        {"a file's parent is its folder", R"(C:\notes\a.md)", R"(C:\notes)"},
        {"a name under a drive root keeps the root", R"(C:\a.md)", R"(C:\)"},
        {"a trailing separator is ignored", R"(C:\notes\old\)", R"(C:\notes)"},
        {"forward slashes separate too", "C:/notes/a.md", "C:/notes"},
        {"repeated separators count as one", R"(C:\notes\\a.md)", R"(C:\notes)"},
        {"a dot component is ignored", R"(C:\notes\.\a.md)", R"(C:\notes)"},
        {"a bare name has the empty parent", "a.md", ""},
        {"a drive-relative name keeps the drive", "C:a.md", "C:"},
        {"a name under a share keeps the share", R"(\\server\share\a.md)", R"(\\server\share\)"},
        {"the extended-length form keeps its prefix", R"(\\?\C:\notes\a.md)", R"(\\?\C:\notes)"},
        {"a drive has no parent", "C:", std::nullopt},
        {"a drive root has no parent", R"(C:\)", std::nullopt},
        {"the root alone has no parent", R"(\)", std::nullopt},
        {"a share root has no parent", R"(\\server\share\)", std::nullopt},
        {"a share has no parent", R"(\\server\share)", std::nullopt},
        {"the empty path has no parent", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        // The path is streamed here because the trace above carries just the rule.
        EXPECT_EQ(parent_path(c.path, kWin), c.expected) << c.path;
    }
}

// A drive or share prefix is not part of the name: "C:a.md" gives "a.md", and "C:" alone gives
// nothing.
TEST(WindowsPathRules, TheFileNameIsTheLastOrdinaryComponent) {
    const std::vector<PathCase> cases = {
        {"a file", R"(C:\notes\a.md)", "a.md"},
        {"a trailing separator uses the last name", R"(C:\notes\old\)", "old"},
        {"mixed separators", R"(C:/notes\a.md)", "a.md"},
        {"a drive-relative name", "C:a.md", "a.md"},
        {"a drive root has none", R"(C:\)", std::nullopt},
        {"a drive has none", "C:", std::nullopt},
        {"a share has none", R"(\\server\share\)", std::nullopt},
        {"a path ending in .. has none", R"(C:\notes\..)", std::nullopt},
        {"the empty path has none", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(file_name(c.path, kWin), c.expected) << c.path;
    }
}

TEST(WindowsPathRules, JoiningAddsABackslashUnlessTheFolderEndsInOneOrIsABareDrive) {
    // Folder comes before name, the reverse of the argument order of absolute_path.
    struct JoinCase {
        const char* rule;
        std::string folder;
        std::string name;
        std::string expected;
    };
    // The name decides how much of the folder survives. With its own drive or share it replaces
    // the folder, with a leading backslash it keeps the drive or share, and otherwise it is
    // appended. So "\x" joined to "C:\notes\deep" gives "C:\x". An added separator is a backslash
    // even after a folder written with slashes.
    const std::vector<JoinCase> cases = {
        {"folder, backslash, name", R"(C:\notes)", "a.md", R"(C:\notes\a.md)"},
        {"a trailing backslash is not doubled", R"(C:\notes\)", "a.md", R"(C:\notes\a.md)"},
        {"a trailing slash is not doubled either", "C:/notes/", "a.md", "C:/notes/a.md"},
        {"forward slashes stay, giving mixed separators", "C:/notes", "a.md", R"(C:/notes\a.md)"},
        {"a bare drive takes the name directly", "C:", "a.md", "C:a.md"},
        {"an empty folder gives the name", "", "a.md", "a.md"},
        {"a relative path is appended", R"(C:\notes)", R"(sub\a.md)", R"(C:\notes\sub\a.md)"},
        {"a name with a drive replaces the folder", R"(C:\notes)", R"(D:\x)", R"(D:\x)"},
        {"a name with a share replaces the folder", R"(C:\notes)", R"(\\srv\sh\x)",
         R"(\\srv\sh\x)"},
        {"a rooted name keeps only the folder's drive", R"(C:\notes\deep)", R"(\x)", R"(C:\x)"},
        {"a rooted name keeps only the folder's share", R"(\\srv\sh\notes)", R"(\x)",
         R"(\\srv\sh\x)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(join_path(c.folder, c.name, kWin), c.expected);
    }
}

// This is stricter than joining: "\x.md" and "C:x.md" come back unchanged, although join_path
// would give "\x" the folder's drive. A relative folder such as "work" is not used either, and an
// empty path stays empty instead of turning into the folder.
TEST(WindowsPathRules, ARelativePathIsMadeAbsoluteAgainstAnAbsoluteFolderOnly) {
    EXPECT_EQ(absolute_path("notes.md", R"(C:\work)", kWin), R"(C:\work\notes.md)");
    EXPECT_EQ(absolute_path(R"(D:\x.md)", R"(C:\work)", kWin), R"(D:\x.md)");
    EXPECT_EQ(absolute_path(R"(\x.md)", R"(C:\work)", kWin), R"(\x.md)");
    EXPECT_EQ(absolute_path("C:x.md", R"(C:\work)", kWin), "C:x.md");
    EXPECT_EQ(absolute_path("notes.md", "work", kWin), "notes.md");
    EXPECT_EQ(absolute_path("", R"(C:\work)", kWin), "");
}

}  // namespace
}  // namespace veltrin
