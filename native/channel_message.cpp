#include "native/channel_message.hpp"

#include <optional>

#include "native/json_text.hpp"
#include "native/utf8.hpp"

namespace veltrin {

namespace {

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The UTF-16 code unit of the escape "\uXXXX" whose "u" is at `at`, when there is one.
std::optional<unsigned> escaped_unit(std::string_view text, std::size_t at) {
    if (at + 5 > text.size() || text[at] != 'u') return std::nullopt;
    unsigned unit = 0;
    for (std::size_t i = at + 1; i < at + 5; ++i) {
        if (!is_hex(text[i])) return std::nullopt;
        const char c = text[i];
        unit = unit * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return unit;
}

// What is wrong with the text before it is parsed, or "": text that is not UTF-8, a string
// escape of a lone surrogate (JSON.stringify writes one as "\udXXX"), or arrays and objects
// nested deeper than the limit.
std::string_view text_error(std::string_view text) {
    if (!is_valid_utf8(text)) return kNotUtf16Error;
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (in_string) {
            if (c == '"') {
                in_string = false;
            } else if (c == '\\' && at + 1 < text.size()) {
                ++at;
                const auto unit = escaped_unit(text, at);
                if (!unit) continue;
                if (*unit >= 0xDC00 && *unit <= 0xDFFF) return kNotUtf16Error;
                if (*unit >= 0xD800 && *unit <= 0xDBFF) {
                    const auto low = at + 6 < text.size() && text[at + 5] == '\\'
                                         ? escaped_unit(text, at + 6)
                                         : std::nullopt;
                    if (!low || *low < 0xDC00 || *low > 0xDFFF) return kNotUtf16Error;
                    at += 6;
                }
                at += 4;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxRequestDepth) return kTooDeepError;
        } else if (c == ']' || c == '}') {
            if (depth > 0) --depth;
        }
    }
    return {};
}

ChannelRequest invalid(std::string_view error) {
    ChannelRequest request;
    request.error = std::string(error);
    return request;
}

}  // namespace

ChannelRequest decode_channel_message(std::string_view text) {
    if (const auto error = text_error(text); !error.empty()) return invalid(error);
    // A saved document arrives as one long string: the quick parser takes it whole.
    auto quick = parse_json_quickly(text);
    auto message = quick ? std::move(*quick) : nlohmann::json::parse(text, nullptr, false);
    if (message.is_discarded()) return invalid(kNotJsonError);
    if (!message.is_object()) return invalid(kInvalidRequestError);
    ChannelRequest request;
    request.error = std::string(kInvalidRequestError);
    if (const auto args = message.find("args"); args != message.end()) {
        request.arguments = std::move(*args);  // a document's text is not copied
    }

    const auto name_of = [&message](const char* key) -> const nlohmann::json* {
        const auto found = message.find(key);
        return found != message.end() && found->is_string() ? &*found : nullptr;
    };
    if (const auto* cmd = name_of("cmd")) {
        request.kind = ChannelRequest::Kind::command;
        request.name = cmd->get<std::string>();
        request.error.clear();
    } else if (const auto* facility = name_of("facility")) {
        request.kind = ChannelRequest::Kind::facility;
        request.name = facility->get<std::string>();
        request.error.clear();
    }
    return request;
}

}  // namespace veltrin
