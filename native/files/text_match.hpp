#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veltrin {

struct MatchOptions {
    bool match_case = false;
    bool whole_word = false;  // no letter, digit or "_" right before or after a match
};

// One match in a text, placed as the page needs it: offsets and lengths count UTF-16 code
// units (the page's string indices), an invalid byte counting as the one U+FFFD it is shown
// as.
struct LineMatch {
    std::size_t line = 0;    // 1-based; "\n", "\r\n" and a lone "\r" end a line
    std::size_t column = 0;  // where the match starts in its line
    std::size_t length = 0;
    std::string text;      // the line, or the part of a long line around the match
    std::size_t from = 0;  // where the match starts and ends in `text`
    std::size_t to = 0;
};

// Finds a query in texts as the find bar does: the query's characters in order, without
// case unless `match_case` (simple Unicode case folding; a query of plain ASCII compares
// letters A to Z without case), matches never overlapping.
class TextMatcher {
public:
    TextMatcher(std::string_view query, MatchOptions options);

    [[nodiscard]] bool empty() const { return needle_.empty(); }

    // The matches in `content`, in order, at most `limit` of them.
    [[nodiscard]] std::vector<LineMatch> find_all(std::string_view content,
                                                  std::size_t limit) const;

private:
    enum class Fold { none, ascii, unicode };
    std::string needle_;
    Fold fold_ = Fold::none;
    bool whole_word_ = false;
};

// The UTF-16 length of UTF-8 text, an invalid byte counting as one unit.
std::size_t utf16_length(std::string_view text);

}  // namespace veltrin
