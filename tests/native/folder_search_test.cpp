/*
 * Checks text matching first on strings in memory, then on real folders, then through the command
 * table that a page would call. The fixture's run() wraps search_folder, gathers the batches it
 * hands to the callback into sorted rows and returns them with the totals, so that tests can
 * compare both. Cancelling is tried with a flag the search polls and, at the command level, with
 * the ids of the searches. The fixture owns a temporary tree, so no test sees another's files.
 */
#include "native/files/folder_search.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "native/commands.hpp"
#include "tests/native/temp_tree.hpp"

namespace veltrin {
namespace {

using testing_support::TempTree;
using testing_support::write_file;

// "line:column+length [from,to) text" for each match.
std::vector<std::string> described(const std::vector<LineMatch>& matches) {
    std::vector<std::string> out;
    for (const auto& m : matches) {
        out.push_back(std::to_string(m.line) + ":" + std::to_string(m.column) + "+" +
                      std::to_string(m.length) + " [" + std::to_string(m.from) + "," +
                      std::to_string(m.to) + ") " + m.text);
    }
    return out;
}

TEST(TextMatcher, FindsAsTheFindBarDoes) {
    struct Case {
        const char* rule;
        std::string query;
        // The flags are given by position: match case first, whole word second.
        MatchOptions options;
        std::string content;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"without case by default, every line counted",
         "note",
         {},
         "A Note\nnone\nnotes and NOTE\n",
         {"1:2+4 [2,6) A Note", "3:0+4 [0,4) notes and NOTE", "3:10+4 [10,14) notes and NOTE"}},
        {"match case", "Note", {true, false}, "note Note NOTE", {"1:5+4 [5,9) note Note NOTE"}},
        {"whole word: letters, digits and _ around a match refuse it",
         "cat",
         {false, true},
         "cat, cats, _cat, 2cat, (cat) écat",
         {"1:0+3 [0,3) cat, cats, _cat, 2cat, (cat) écat",
          "1:24+3 [24,27) cat, cats, _cat, 2cat, (cat) écat"}},
        {"CRLF, LF and a lone CR end lines; the line shown has no line end",
         "x",
         {},
         "a\r\nx\rb\nx\r\n",
         {"2:0+1 [0,1) x", "4:0+1 [0,1) x"}},
        {"matches do not overlap", "aa", {}, "aaaaa", {"1:0+2 [0,2) aaaaa", "1:2+2 [2,4) aaaaa"}},
        {"non-ASCII text folds its case (capital sharp s too), columns count UTF-16 units",
         "straße",
         {},
         "\xF0\x9F\x98\x80 STRAẞE Straße",
         {"1:3+6 [3,9) \xF0\x9F\x98\x80 STRAẞE Straße",
          "1:10+6 [10,16) \xF0\x9F\x98\x80 STRAẞE Straße"}},
        {"Greek sigma forms fold together", "σοφός", {}, "ΣΟΦΌΣ", {"1:0+5 [0,5) ΣΟΦΌΣ"}},
        {"an invalid byte counts as one unit",
         "b",
         {},
         "a\xFF"
         "b",
         {"1:2+1 [2,3) a\xEF\xBF\xBD"
          "b"}},
        {"an empty query finds nothing", "", {}, "abc", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(described(TextMatcher(c.query, c.options).find_all(c.content, 100)), c.expected);
    }
}

TEST(TextMatcher, ShowsThePartOfALongLineAroundTheMatchAndStopsAtTheLimit) {
    const std::string line = std::string(500, 'a') + "needle" + std::string(500, 'b');
    // Both lines hold the word, so the limit of 1 is what keeps the second out of the result.
    const auto found = TextMatcher("needle", {}).find_all(line + "\n" + line, 1);
    ASSERT_EQ(found.size(), 1u);
    // The column counts from the start of the whole line, while from and to count within the
    // shortened text.
    EXPECT_EQ(found[0].column, 500u);
    EXPECT_LE(found[0].text.size(), 240u);
    // The offsets count UTF-16 units, as the emoji case above shows; they serve as byte offsets
    // for substr just because this line is ASCII.
    EXPECT_EQ(found[0].text.substr(found[0].from, found[0].to - found[0].from), "needle");
}

class FolderSearch : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so no test goes on without its
    // folder.
    void SetUp() override { ASSERT_TRUE(tree_.ok()); }

    // Runs a search and answers the totals and, by file, "relative: line:column" matches.
    std::pair<SearchTotals, std::vector<std::string>> run(
        const std::string& query, FolderSearchOptions options = {},
        const std::function<bool()>& cancelled = [] { return false; }) {
        std::vector<std::string> shown;
        const auto totals = search_folder(
            tree_.path(), query, options,
            [&](std::vector<FileMatches> batch) {
                ++batches_;
                // Holds the last order plus one, so that 0 can mean "none yet": orders 0, 2, 5
                // compare as 1 >= 0, 3 >= 1, 6 >= 3. It starts again with each batch, so nothing
                // is claimed about the order between batches.
                std::size_t last_order = 0;
                for (const auto& file : batch) {
                    EXPECT_GE(file.order + 1, last_order) << "a batch is in listing order";
                    last_order = file.order + 1;
                    std::string row = file.relative + ":";
                    for (const auto& m : file.matches) {
                        row += " " + std::to_string(m.line) + ":" + std::to_string(m.column);
                    }
                    shown.push_back(row);
                }
            },
            cancelled);
        // An EXPECT and not an ASSERT, because ASSERT returns without a value and this function
        // has one to return. After an error the caller gets zeroed totals.
        EXPECT_TRUE(totals) << (totals ? "" : totals.error());
        // Batches may arrive in any order when several threads search, so the rows are sorted
        // before they are compared.
        std::sort(shown.begin(), shown.end());
        return {totals ? totals.value() : SearchTotals{}, shown};
    }

    TempTree tree_;
    int batches_ = 0;
};

TEST_F(FolderSearch, FindsTheWordInEveryMarkdownFileOnceAndLeavesTheRestAlone) {
    ASSERT_EQ(::mkdir(tree_.at("a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(tree_.at("a/b").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(tree_.at(".git").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(tree_.at("node_modules").c_str(), 0755), 0);
    write_file(tree_.at("one.md"), "the Lantern\n");
    write_file(tree_.at("a/two.markdown"), "no\nlantern lantern\n");
    write_file(tree_.at("a/b/three.md"), "x\ny\nLANTERN");
    write_file(tree_.at("a/b/lanterns.md"), "lanterns only");
    write_file(tree_.at("a/notes.txt"), "lantern");
    write_file(tree_.at(".git/x.md"), "lantern");
    write_file(tree_.at("node_modules/y.md"), "lantern");
    ASSERT_EQ(::symlink("one.md", tree_.at("link.md").c_str()), 0);
    // A link to its own folder: a walk that followed it would find the same files again and again.
    ASSERT_EQ(::symlink(".", tree_.at("loop").c_str()), 0);

    const auto [totals, shown] = run("lantern", {.match = {false, true}});
    EXPECT_EQ(shown, (std::vector<std::string>{"a/b/three.md: 3:0", "a/two.markdown: 2:0 2:8",
                                               "link.md: 1:4", "one.md: 1:4"}));
    // Five files are searched but four match: lanterns.md is read, yet "lanterns" is not the whole
    // word. The matches are 2 in two.markdown and 1 in each of three.md, link.md and one.md.
    EXPECT_EQ(totals.files, 5u);
    EXPECT_EQ(totals.matched_files, 4u);
    EXPECT_EQ(totals.matches, 5u);
    EXPECT_FALSE(totals.limited || totals.cancelled || totals.listing_truncated);

    // Now case counts and whole words do not, so "lanterns" matches while "Lantern" and "LANTERN"
    // drop out.
    const auto [cased, cased_shown] = run("lantern", {.match = {true, false}});
    EXPECT_EQ(cased_shown,
              (std::vector<std::string>{"a/b/lanterns.md: 1:0", "a/two.markdown: 2:0 2:8"}));
}

TEST_F(FolderSearch, StopsAtTheMatchLimitAndTheListingLimit) {
    // Two hits in each of 30 files make 60. The limit of 7 is odd, so it must fall inside a file
    // and cut its matches short.
    for (int i = 0; i < 30; ++i) write_file(tree_.at("f" + std::to_string(i) + ".md"), "hit hit\n");
    // The limit has to hold exactly when the threads share the count, not just when one thread
    // does the counting.
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        const auto [limited, shown] =
            run("hit", {.match = {}, .max_matches = 7, .threads = threads});
        EXPECT_EQ(limited.matches, 7u);
        EXPECT_TRUE(limited.limited);
        std::size_t counted = 0;
        // A row such as "f1.md: 1:0 1:4" has one colon after the name and one for each match, so 3
        // - 1 gives 2 matches.
        for (const auto& row : shown) counted += std::count(row.begin(), row.end(), ':') - 1;
        EXPECT_EQ(counted, 7u) << "only the matches within the limit are handed on";
    }
    const auto [few, few_shown] = run("hit", {.match = {}, .max_files = 5});
    EXPECT_TRUE(few.listing_truncated);
    EXPECT_EQ(few.files, 5u);
    EXPECT_EQ(few_shown.size(), 5u);
}

TEST_F(FolderSearch, ACancelledSearchEndsSoonAndHandsOnNothingMore) {
    for (int i = 0; i < 400; ++i) write_file(tree_.at("f" + std::to_string(i) + ".md"), "word\n");
    // Atomic, so that the search may poll it from its worker threads while the test sets it.
    std::atomic<bool> cancel{false};
    const auto [totals, shown] =
        run("word", {.match = {}, .threads = 2, .batch_pause = std::chrono::milliseconds(1)},
            [&] { return cancel.load(); });
    // With the flag unset the search must run to its end, which shows that the shortfall further
    // down comes from cancelling.
    EXPECT_FALSE(totals.cancelled);
    EXPECT_EQ(shown.size(), 400u);

    // Cancelled once the first batch is handed on: nothing comes after it.
    FolderSearchOptions options{.match = {}, .threads = 2};
    std::size_t handed = 0;
    const auto cancelled_totals = search_folder(
        tree_.path(), "word", options,
        [&](std::vector<FileMatches> batch) {
            handed += batch.size();
            cancel = true;
        },
        [&] { return cancel.load(); });
    ASSERT_TRUE(cancelled_totals);
    EXPECT_TRUE(cancelled_totals.value().cancelled);
    // The total counts the files that were handed on, so the caller's own count agrees with it
    // after a cancelled search too.
    EXPECT_EQ(cancelled_totals.value().matched_files, handed);
    EXPECT_LT(handed, 400u);
    EXPECT_LT(cancelled_totals.value().files, 400u);

    cancel = true;
    // A search cancelled before it begins is still a success whose totals say cancelled, not an
    // error.
    const auto never = search_folder(
        tree_.path(), "word", options, [&](std::vector<FileMatches>) { ADD_FAILURE(); },
        [&] { return cancel.load(); });
    ASSERT_TRUE(never);
    EXPECT_TRUE(never.value().cancelled);
}

// The command rows: results arrive as events with the search's id; a newer search cancels
// an older one.
TEST_F(FolderSearch, TheCommandStreamsEventsAndANewerIdCancelsAnOlderSearch) {
    write_file(tree_.at("a.md"), "alpha\n");
    std::mutex mutex;
    std::vector<nlohmann::json> events;
    const auto table = command_table([&](const std::string& name, nlohmann::json payload) {
        const std::lock_guard lock(mutex);
        if (name == "folder-search-results") events.push_back(std::move(payload));
    });
    // Returns a copy of the command. The name must be in the table, since the iterator is used
    // without a check.
    const auto find = [&](const std::string& name) {
        return *std::find_if(table.begin(), table.end(),
                             [&](const Command& c) { return c.name == name; });
    };
    const auto search = find("search_folder");
    // The arguments are the search id, the folder, the query and the option words; an empty last
    // one leaves case out of account.
    const auto answer = search.handler({"5", tree_.path(), "ALPHA", ""});
    ASSERT_TRUE(answer) << answer.error();
    // Comparing the dumped text fixes the names and the order of the keys as well as the values.
    EXPECT_EQ(
        answer.value().dump(),
        R"({"files":1,"matchedFiles":1,"matches":1,"limited":false,"listingTruncated":false,"cancelled":false})");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["id"], "5");
    EXPECT_EQ(events[0]["files"][0]["relative"], "a.md");
    EXPECT_EQ(events[0]["files"][0]["matches"][0]["text"], "alpha");

    EXPECT_EQ(search.handler({"5", tree_.path(), "ALPHA", "case"}).value()["matches"], 0);
    // The cancel is remembered for searches that start after it: 6 is below 7 and reports itself
    // cancelled at once, while 8 runs. Ids therefore have to grow from one search to the next.
    ASSERT_TRUE(find("cancel_folder_search").handler({"7"}));
    EXPECT_TRUE(search.handler({"6", tree_.path(), "alpha", ""}).value()["cancelled"]);
    EXPECT_FALSE(search.handler({"8", tree_.path(), "alpha", ""}).value()["cancelled"]);
    EXPECT_EQ(search.handler({"x", tree_.path(), "alpha", ""}).error(), "invalid search id x");

    // Without an event callback the command stays in the table but answers with an error, since
    // its results would have nowhere to go.
    const auto without_events = command_table();
    const auto unavailable =
        std::find_if(without_events.begin(), without_events.end(), [](const Command& c) {
            return c.name == "search_folder";
        })->handler({"1", tree_.path(), "alpha", ""});
    EXPECT_EQ(unavailable.error(), "Searching a folder is not available here yet");
}

}  // namespace
}  // namespace veltrin
