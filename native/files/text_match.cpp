/*
 * Searches UTF-8 text for a query and reports matches in the UTF-16 units of the original text.
 * The TextMatcher constructor picks one of three ways to compare and prepares the needle once;
 * find_all puts the content through the same folding, searches its bytes and maps the offsets back
 * before it works out lines and columns. Since find_all changes no member, one matcher can serve
 * many texts. A byte that is not part of valid UTF-8 is stepped over singly, so it does not stop a
 * scan.
 */
#include "native/files/text_match.hpp"

#include <algorithm>
#include <cstdint>

#include "native/files/unicode_chars.hpp"
#include "native/utf8.hpp"

namespace veltrin {

namespace {

// A line longer than this shows only the part around its match.
constexpr std::size_t kWholeLineBytes = 240;
// With 60 of the 240 bytes before the match, about 180 are left for the match and what follows it.
constexpr std::size_t kBytesBefore = 60;

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Keeps the byte count, so an offset in lowered text is also the offset in the original; bytes of
// multi-byte sequences pass unchanged.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The code point of the well-formed sequence of `length` bytes at `at`.
char32_t decode(std::string_view text, std::size_t at, std::size_t length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    // The lead byte gives its low bits and each later byte six: E2 82 AC becomes 0x2000 | 0x80 |
    // 0x2C, which is U+20AC. Callers rule out length 0 first, as it would fall into the four-byte
    // case.
    switch (length) {
        case 1:
            return byte(0);
        case 2:
            return ((byte(0) & 0x1Fu) << 6) | (byte(1) & 0x3Fu);
        case 3:
            return ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
        default:
            return ((byte(0) & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) |
                   ((byte(2) & 0x3Fu) << 6) | (byte(3) & 0x3Fu);
    }
}

void encode(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The text case-folded code point by code point; with `origins`, the offset in `text` each
// folded byte came from, and one past the end. Invalid bytes are kept as they are.
std::string folded(std::string_view text, std::vector<std::uint32_t>* origins) {
    std::string out;
    out.reserve(text.size());
    if (origins != nullptr) origins->reserve(text.size() + 1);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_sequence_length(text, at);
        const std::size_t before = out.size();
        if (length == 0) {
            out.push_back(text[at]);
        } else {
            encode(fold_case(decode(text, at, length)), out);
        }
        if (origins != nullptr) {
            // One entry for each folded byte, because folding can change the length of a sequence.
            // For "aÉ" the entries are 0, 1, 1, and the closing one is 3.
            origins->insert(origins->end(), out.size() - before, static_cast<std::uint32_t>(at));
        }
        at += length == 0 ? 1 : length;
    }
    if (origins != nullptr) origins->push_back(static_cast<std::uint32_t>(text.size()));
    return out;
}

// The code point that ends right before `at`, or 0 at the start or after an invalid byte.
char32_t code_point_before(std::string_view text, std::size_t at) {
    for (std::size_t back = 1; back <= 4 && back <= at; ++back) {
        const std::size_t start = at - back;
        if ((static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) continue;
        const std::size_t length = utf8_sequence_length(text, start);
        // The sequence must end exactly at `at`; a lead byte with too few or too many continuation
        // bytes after it gives 0.
        return length == back ? decode(text, start, length) : 0;
    }
    return 0;
}

char32_t code_point_at(std::string_view text, std::size_t at) {
    if (at >= text.size()) return 0;
    const std::size_t length = utf8_sequence_length(text, at);
    return length == 0 ? 0 : decode(text, at, length);
}

bool is_line_break(char c) { return c == '\n' || c == '\r'; }

// Moves `at` back to the start of the code point it is in.
std::size_t code_point_start(std::string_view text, std::size_t at, std::size_t floor) {
    while (at > floor && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
}

}  // namespace

std::size_t utf16_length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_sequence_length(text, at);
        // A four-byte sequence is a surrogate pair in UTF-16, so "a" followed by one emoji counts
        // 3.
        units += length == 4 ? 2 : 1;
        at += length == 0 ? 1 : length;
    }
    return units;
}

TextMatcher::TextMatcher(std::string_view query, MatchOptions options)
    : whole_word_(options.whole_word) {
    if (options.match_case) {
        needle_ = std::string(query);
    } else if (is_ascii(query)) {
        // Only A to Z are folded in the content too, so no origins table is needed; a non-ASCII
        // character that Unicode folds to an ASCII letter does not match here.
        fold_ = Fold::ascii;
        needle_.resize(query.size());
        std::transform(query.begin(), query.end(), needle_.begin(), ascii_lower);
    } else {
        fold_ = Fold::unicode;
        needle_ = folded(query, nullptr);
    }
}

std::vector<LineMatch> TextMatcher::find_all(std::string_view content, std::size_t limit) const {
    std::vector<LineMatch> found;
    // An empty needle would be found everywhere without moving the scan on, and a limit of 0 would
    // slip past the equality test after the first push.
    if (needle_.empty() || limit == 0) return found;
    // The text compared with the needle, and where its offsets are in `content`.
    std::string haystack_text;
    std::vector<std::uint32_t> origins;
    std::string_view haystack = content;
    if (fold_ == Fold::ascii) {
        haystack_text.resize(content.size());
        std::transform(content.begin(), content.end(), haystack_text.begin(), ascii_lower);
        haystack = haystack_text;
    } else if (fold_ == Fold::unicode) {
        haystack_text = folded(content, &origins);
        haystack = haystack_text;
    }
    // An empty table means offsets are unchanged; folded() leaves at least the closing entry, so
    // the two cases cannot be confused.
    const auto original = [&](std::size_t at) { return origins.empty() ? at : origins[at]; };

    // The line the scan has reached: its number and where it starts in `content`.
    std::size_t line = 1;
    std::size_t line_start = 0;
    // Carried from match to match: matches come in ascending order, so line breaks are counted in
    // one pass over the content.
    std::size_t scanned = 0;
    for (std::size_t at = haystack.find(needle_); at != std::string_view::npos;) {
        const std::size_t start = original(at);
        const std::size_t end = original(at + needle_.size());
        if (whole_word_ && (is_word_char(code_point_before(content, start)) ||
                            is_word_char(code_point_at(content, end)))) {
            // Moves on by one byte, not by the needle's length, since an overlapping occurrence
            // may still qualify: for "a a" in "xa a a" the one at 1 is rejected and the one at 3
            // accepted.
            at = haystack.find(needle_, at + 1);
            continue;
        }
        for (; scanned < start; ++scanned) {
            const char c = content[scanned];
            if (!is_line_break(c)) continue;
            if (c == '\r' && scanned + 1 < content.size() && content[scanned + 1] == '\n') {
                ++scanned;
            }
            ++line;
            line_start = scanned + 1;
        }
        std::size_t line_end = start;
        while (line_end < content.size() && !is_line_break(content[line_end])) ++line_end;

        std::size_t shown_start = line_start;
        std::size_t shown_end = line_end;
        if (line_end - line_start > kWholeLineBytes) {
            // In a 1000-byte line with a match at 500 to 510, bytes 440 to 680 are shown. A match
            // at 20 shows the line from its start, and a match longer than the window extends it.
            shown_start = code_point_start(
                content, start - std::min(start - line_start, kBytesBefore), line_start);
            shown_end = std::max(std::min(line_end, shown_start + kWholeLineBytes),
                                 std::min(end, line_end));
            // Avoids cutting a sequence in two. A shown_end equal to line_end is left alone, as it
            // may be the end of the content, where there is no byte to test.
            if (shown_end < line_end) shown_end = code_point_start(content, shown_end, start);
        }
        LineMatch match;
        match.line = line;
        match.column = utf16_length(content.substr(line_start, start - line_start));
        match.length = utf16_length(content.substr(start, end - start));
        match.text = to_utf8_lossy(content.substr(shown_start, shown_end - shown_start));
        match.from = utf16_length(content.substr(shown_start, start - shown_start));
        // Stops at the shown text, so for a match that runs past its line `to - from` is less than
        // `length`.
        match.to =
            match.from + utf16_length(content.substr(start, std::min(end, shown_end) - start));
        found.push_back(std::move(match));
        if (found.size() == limit) break;
        // Skips the whole match, so "aa" in "aaaa" is found at 0 and 2, not at 1.
        at = haystack.find(needle_, at + needle_.size());
    }
    return found;
}

}  // namespace veltrin
