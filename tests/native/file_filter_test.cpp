/*
 * Runs two helpers over tables of names. The first test hands the pattern built from an extension
 * to fnmatch, so it checks which names the pattern accepts and not how it is spelled; the second
 * compares the completed path.
 */
#include "native/file_filter.hpp"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace veltrin {
namespace {

struct FilterCase {
    const char* extension;
    const char* file_name;
    bool matches;
};

TEST(FileFilter, AnExtensionMatchesInAnyLetterCaseAndNothingElse) {
    const FilterCase cases[] = {
        {"md", "notes.md", true},   {"md", "NOTES.MD", true},
        {"md", "notes.Md", true},   {"markdown", "a.MarkDown", true},
        {"md", "notes.mdx", false}, {"md", "notes.txt", false},
        {"md", "md", false},        {"md", "archive.md.gz", false},
        {"c++", "x.C++", true},     {"a*", "x.ab", false},
        {"a*", "x.A*", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.extension) + " ~ " + c.file_name);
        // The extension is literal text: "a*" must accept "x.A*" and refuse "x.ab", so its star
        // may not act as a wildcard.
        const auto pattern = any_case_extension_pattern(c.extension);
        EXPECT_EQ(fnmatch(pattern.c_str(), c.file_name, 0) == 0, c.matches) << pattern;
    }
}

TEST(FileFilter, ASavedNameWithoutExtensionGetsTheFiltersFirst) {
    const std::pair<std::string, std::string> cases[] = {
        {"/home/me/notes", "/home/me/notes.md"},
        {"/home/me/notes.md", "/home/me/notes.md"},
        {"/home/me/notes.txt", "/home/me/notes.txt"},
        {"/home/me/archive.tar.gz", "/home/me/archive.tar.gz"},
        {"/home/me/notes.", "/home/me/notes."},
        {"/home/me/.notes", "/home/me/.notes.md"},
        {"/home/my.folder/notes", "/home/my.folder/notes.md"},
        {"notes", "notes.md"},
    };
    for (const auto& [typed, saved] : cases) {
        // Just the last path component decides: the dot in "my.folder" does not count, the one
        // that starts ".notes" is no extension, and "notes." stays as typed.
        EXPECT_EQ(with_default_extension(typed, "md"), saved) << typed;
    }
    EXPECT_EQ(with_default_extension("/home/me/notes", ""), "/home/me/notes");
}

}  // namespace
}  // namespace veltrin
