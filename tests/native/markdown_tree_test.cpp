/*
 * Builds small folder trees from lists of paths and compares what list_markdown_files finds in
 * them. The layout table covers which names and folders count, and further tests cover the limit,
 * a missing root and a folder that may not be read. The last of these runs in a child process
 * without root's rights, because root could read the folder anyway.
 */
#include "native/files/markdown_tree.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/native/temp_tree.hpp"

namespace veltrin {
namespace {

using testing_support::TempTree;
using testing_support::write_file;

// Builds a tree from paths below `tree`: a path ending in "/" is a folder, "name -> target"
// is a symbolic link, anything else a file.
void build(const TempTree& tree, const std::vector<std::string>& layout) {
    // Items are made in the order given, so a folder must come before what lies in it.
    for (const auto& item : layout) {
        if (const auto arrow = item.find(" -> "); arrow != std::string::npos) {
            // The separator is 4 characters long, so "loop -> ." splits into the name "loop" and
            // the target ".". The target is stored as written and a relative one is resolved from
            // the folder the link lies in.
            ASSERT_EQ(
                ::symlink(item.substr(arrow + 4).c_str(), tree.at(item.substr(0, arrow)).c_str()),
                0)
                << item;
        } else if (item.ends_with('/')) {
            ASSERT_EQ(::mkdir(tree.at(item).c_str(), 0755), 0) << item;
        } else {
            write_file(tree.at(item), "# " + item + "\n");
        }
    }
}

std::vector<std::string> relatives(const MarkdownListing& listing) {
    std::vector<std::string> names;
    // Keeps the order of the listing, so comparing the names also checks that they come sorted by
    // relative path.
    for (const auto& file : listing.files) names.push_back(file.relative);
    return names;
}

TEST(MarkdownNames, EndInMdOrMarkdownInAnyCase) {
    // ".md" passes as a name here, although the walk below leaves out names that start with a dot.
    for (const char* name : {"a.md", "A.MD", "notes.Markdown", ".md", "x.tar.md"}) {
        EXPECT_TRUE(is_markdown_name(name)) << name;
    }
    for (const char* name : {"a.mdx", "md", "a.txt", "amd", "a.md~", "a.markdow"}) {
        EXPECT_FALSE(is_markdown_name(name)) << name;
    }
}

TEST(ListMarkdownFiles, WalksTheTreeLeavingOutDotNamesHeavyFoldersAndFolderLinks) {
    struct Case {
        const char* rule;
        std::vector<std::string> layout;
        std::vector<std::string> expected;
    };
    // In the link case r.md is listed under "real" and not again under "out", "loop" would never
    // end if followed, and the broken link is dropped without an error.
    const std::vector<Case> cases = {
        {"files at every depth, by relative path",
         {"b.md", "a/", "a/z.markdown", "a/deep/", "a/deep/er/", "a/deep/er/x.MD"},
         {"a/deep/er/x.MD", "a/z.markdown", "b.md"}},
        {"other files are left out", {"a.txt", "b.md", "c.mdx", "d/", "d/e.html"}, {"b.md"}},
        {"dot-folders and dot-files are left out",
         {".git/", ".git/x.md", ".hidden.md", "n/", "n/.cache/", "n/.cache/y.md", "n/ok.md"},
         {"n/ok.md"}},
        {"heavy tool folders are left out at any depth",
         {"node_modules/", "node_modules/r.md", "p/", "p/node_modules/", "p/node_modules/r.md",
          "__pycache__/", "__pycache__/c.md", "bower_components/", "bower_components/b.md",
          "p/keep.md"},
         {"p/keep.md"}},
        {"a link to a file counts, a link to a folder is not followed (no loop)",
         {"real/", "real/r.md", "file-link.md -> real/r.md", "loop -> .", "out -> real",
          "broken.md -> nowhere.md"},
         {"file-link.md", "real/r.md"}},
        {"an empty tree lists nothing", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        // A new tree for each case, so that no layout sees the files of the one before.
        TempTree tree;
        ASSERT_TRUE(tree.ok());
        build(tree, c.layout);
        const auto listed = list_markdown_files(tree.path());
        ASSERT_TRUE(listed) << listed.error();
        EXPECT_EQ(relatives(listed.value()), c.expected);
        EXPECT_FALSE(listed.value().truncated);
        for (const auto& file : listed.value().files) {
            // The path is the root as it was passed in, joined with the relative part.
            EXPECT_EQ(file.path, tree.path() + "/" + file.relative);
        }
    }
}

TEST(ListMarkdownFiles, StopsAtTheLimitAndSaysSo) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    build(tree, {"a.md", "b.md", "s/", "s/c.md", "s/d.md"});
    struct Case {
        std::size_t limit;
        std::size_t count;
        bool truncated;
    };
    // The tree holds 4 Markdown files. A limit of 3 cuts the list, while a limit of 4 is filled
    // exactly and is not called truncated, so reaching the limit is not enough: a further file
    // must exist.
    for (const auto& c :
         std::vector<Case>{{0, 0, true}, {3, 3, true}, {4, 4, false}, {9, 4, false}}) {
        SCOPED_TRACE("limit " + std::to_string(c.limit));
        const auto listed = list_markdown_files(tree.path(), c.limit);
        ASSERT_TRUE(listed);
        EXPECT_EQ(listed.value().files.size(), c.count);
        EXPECT_EQ(listed.value().truncated, c.truncated);
    }
}

TEST(ListMarkdownFiles, FailsForAMissingRootAndPassesOverAnUnreadableSubfolder) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    const auto missing = list_markdown_files(tree.at("gone"));
    ASSERT_FALSE(missing);
    // Searching backwards from position 0 can match just at the start, so this tests the prefix
    // and leaves the system's reason open.
    EXPECT_EQ(missing.error().rfind("Cannot list " + tree.at("gone") + ": ", 0), 0u)
        << missing.error();

    build(tree, {"ok.md", "locked/", "locked/x.md"});
    // The ordinary user in the child must be able to enter the root folder, or the whole listing
    // would fail instead of one subfolder.
    ASSERT_EQ(::chmod(tree.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(tree.at("locked").c_str(), 0), 0);
    // Giving up privileges cannot be undone for the rest of the run, so it happens in a child. An
    // empty answer means that it was not possible and the test is skipped.
    const auto answer = testing_support::run_in_child([&]() -> std::optional<std::string> {
        if (!testing_support::drop_privileges()) return std::nullopt;
        const auto listed = list_markdown_files(tree.path());
        if (!listed) return "error " + listed.error();
        std::string names;
        for (const auto& name : relatives(listed.value())) names += name + ";";
        return names;
    });
    if (!answer) GTEST_SKIP() << "cannot run as an ordinary user here";
    // The locked folder costs its own files and nothing else: ok.md is still listed and no error
    // is returned.
    EXPECT_EQ(*answer, "ok.md;");
}

}  // namespace
}  // namespace veltrin
