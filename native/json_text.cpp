/*
 * Parses JSON in a single forward pass by recursive descent, building nlohmann values as it goes.
 * One cursor, at_, is shared by the whole parser: parse_value looks at the first byte and hands
 * over to the object, array or string reader, each of which leaves the cursor just past what it
 * read. A refusal at any level is passed straight up as an empty answer, and the partly built
 * value is dropped. The cursor is not moved back then, so a parser serves one text only.
 */
#include "native/json_text.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace veltrin {

namespace {

// The outermost value has depth 0, so 65 arrays may be nested if the innermost is empty; an
// element inside that one would have depth 65 and is refused. The limit also bounds the recursion
// and so the stack used.
constexpr int kMaxDepth = 64;

// The bytes a string holds as they are: ASCII other than the quote, the backslash and the
// control characters.
constexpr auto kPlain = [] {
    // Bytes from 0x80 up stay false, which sends them to the UTF-8 check in parse_string.
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return plain;
}();

class QuickParser {
public:
    explicit QuickParser(std::string_view text) : text_(text) {}

    // Only space may follow the value: "true x" leaves at_ short of the end and is refused.
    std::optional<nlohmann::json> document() {
        auto value = parse_value(0);
        skip_space();
        if (!value || at_ != text_.size()) return std::nullopt;
        return value;
    }

private:
    // A view, not a copy: the text must outlive the parser.
    std::string_view text_;
    // Never goes past text_.size(); take relies on this, since substr throws for a start beyond
    // the end.
    std::size_t at_ = 0;

    void skip_space() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }

    // Moves the cursor only on a match. Near the end substr gives a shorter piece, which simply
    // compares unequal.
    bool take(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    std::optional<nlohmann::json> parse_value(int depth) {
        if (depth > kMaxDepth) return std::nullopt;
        skip_space();
        if (at_ >= text_.size()) return std::nullopt;
        switch (text_[at_]) {
            case '{':
                return parse_object(depth);
            case '[':
                return parse_array(depth);
            case '"': {
                std::string out;
                if (!parse_string(out)) return std::nullopt;
                return nlohmann::json(std::move(out));
            }
            case 't':
                if (take("true")) return nlohmann::json(true);
                return std::nullopt;
            case 'f':
                if (take("false")) return nlohmann::json(false);
                return std::nullopt;
            case 'n':
                if (take("null")) return nlohmann::json(nullptr);
                return std::nullopt;
            default:
                return std::nullopt;  // a number, or no JSON
        }
    }

    // Called with the cursor on the opening brace. The empty object is settled before the loop,
    // because inside it a key must follow, which also refuses a comma before the closing brace.
    std::optional<nlohmann::json> parse_object(int depth) {
        ++at_;
        auto object = nlohmann::json::object();
        skip_space();
        if (at_ < text_.size() && text_[at_] == '}') {
            ++at_;
            return object;
        }
        for (;;) {
            skip_space();
            if (at_ >= text_.size() || text_[at_] != '"') return std::nullopt;
            std::string key;
            if (!parse_string(key)) return std::nullopt;
            skip_space();
            if (at_ >= text_.size() || text_[at_] != ':') return std::nullopt;
            ++at_;
            auto value = parse_value(depth + 1);
            if (!value) return std::nullopt;
            object[key] = std::move(*value);  // a key given twice: the last value, as nlohmann
            skip_space();
            if (at_ >= text_.size()) return std::nullopt;
            if (text_[at_] == '}') {
                ++at_;
                return object;
            }
            if (text_[at_] != ',') return std::nullopt;
            ++at_;
        }
    }

    std::optional<nlohmann::json> parse_array(int depth) {
        ++at_;
        auto array = nlohmann::json::array();
        skip_space();
        if (at_ < text_.size() && text_[at_] == ']') {
            ++at_;
            return array;
        }
        // An element must follow each comma: in "[true,]" parse_value meets the bracket and
        // refuses.
        for (;;) {
            auto value = parse_value(depth + 1);
            if (!value) return std::nullopt;
            array.push_back(std::move(*value));
            skip_space();
            if (at_ >= text_.size()) return std::nullopt;
            if (text_[at_] == ']') {
                ++at_;
                return array;
            }
            if (text_[at_] != ',') return std::nullopt;
            ++at_;
        }
    }

    // The length of the valid UTF-8 sequence at `at_` (its first byte not ASCII), 0 if none.
    [[nodiscard]] std::size_t utf8_sequence() const {
        // Reads past the end as 0, which is no continuation byte, so a sequence cut off by the end
        // of the text is refused without further bounds tests.
        const auto byte = [this](std::size_t i) {
            return at_ + i < text_.size() ? static_cast<unsigned char>(text_[at_ + i]) : 0u;
        };
        const auto continuation = [&](std::size_t i) { return (byte(i) & 0xC0u) == 0x80u; };
        const unsigned lead = byte(0);
        // 0xC0 and 0xC1 could only start overlong forms of ASCII, so two-byte leads begin at 0xC2.
        if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
        if (lead >= 0xE0 && lead <= 0xEF) {
            const unsigned second = byte(1);
            // After 0xE0 a second byte below 0xA0 would be an overlong form; after 0xED one above
            // 0x9F would encode a surrogate.
            if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F)) return 0;
            return continuation(1) && continuation(2) ? 3 : 0;
        }
        if (lead >= 0xF0 && lead <= 0xF4) {
            const unsigned second = byte(1);
            // Likewise 0xF0 needs at least 0x90 to reach U+10000, and 0xF4 at most 0x8F to stay
            // within U+10FFFF.
            if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) return 0;
            return continuation(1) && continuation(2) && continuation(3) ? 4 : 0;
        }
        return 0;
    }

    // Reads four hex digits of either case, four bits at a time: "00e9" gives 0xE9. The cursor
    // moves only when all four are valid.
    std::optional<unsigned> hex4() {
        if (at_ + 4 > text_.size()) return std::nullopt;
        unsigned value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const char c = text_[at_ + i];
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                value |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                return std::nullopt;
            }
        }
        at_ += 4;
        return value;
    }

    // The callers' code is never a surrogate, as parse_escape has refused or joined those. 0xE9
    // becomes the bytes 0xC3 0xA9.
    static void append_utf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Starts just after the backslash and appends the character meant, leaving the cursor behind
    // the whole escape.
    bool parse_escape(std::string& out) {
        if (at_ >= text_.size()) return false;
        const char c = text_[at_++];
        switch (c) {
            case '"':
            case '\\':
            case '/':
                out += c;
                return true;
            case 'b':
                out += '\b';
                return true;
            case 'f':
                out += '\f';
                return true;
            case 'n':
                out += '\n';
                return true;
            case 'r':
                out += '\r';
                return true;
            case 't':
                out += '\t';
                return true;
            case 'u': {
                const auto first = hex4();
                if (!first) return false;
                std::uint32_t code = *first;
                if (code >= 0xDC00 && code <= 0xDFFF) return false;  // a lone low surrogate
                if (code >= 0xD800 && code <= 0xDBFF) {
                    // A high surrogate counts only with a second escape directly behind it that
                    // holds a low one.
                    if (!take("\\u")) return false;
                    const auto second = hex4();
                    if (!second || *second < 0xDC00 || *second > 0xDFFF) return false;
                    // For the pair D83D DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600.
                    code = 0x10000 + ((code - 0xD800) << 10) + (*second - 0xDC00);
                }
                append_utf8(out, code);
                return true;
            }
            default:
                return false;
        }
    }

    // A string at `at_` (its opening quote) onto `out`: plain runs copied whole.
    bool parse_string(std::string& out) {
        ++at_;
        for (;;) {
            // Marks where the run of unescaped bytes begins; valid UTF-8 sequences belong to it
            // too, so text without escapes is appended in one piece.
            const std::size_t run = at_;
            const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
            const std::size_t size = text_.size();
            while (at_ < size) {
                const unsigned char c = bytes[at_];
                if (kPlain[c]) {
                    ++at_;
                    continue;
                }
                if (c < 0x80) break;  // a quote, a backslash or a control character
                const std::size_t length = utf8_sequence();
                if (length == 0) return false;
                at_ += length;
            }
            out.append(text_.data() + run, at_ - run);
            // The text ended before the closing quote.
            if (at_ >= text_.size()) return false;
            const char c = text_[at_++];
            if (c == '"') return true;
            // A raw control character also ends the run and is refused here; after a good escape
            // the loop starts a new run.
            if (c != '\\' || !parse_escape(out)) return false;
        }
    }
};

}  // namespace

std::optional<nlohmann::json> parse_json_quickly(std::string_view text) {
    try {
        return QuickParser(text).document();
    } catch (const std::bad_alloc&) {
        // Running out of memory gives the same empty answer as text this parser does not take;
        // other exceptions pass through.
        return std::nullopt;
    }
}

}  // namespace veltrin
