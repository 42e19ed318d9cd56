// Telling an image file by its first bytes; the same on every system.

#include <algorithm>

#include "native/files/image_file.hpp"

namespace veltrin {

namespace {

bool has_prefix(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view skip_space(std::string_view text) {
    while (!text.empty() && is_xml_space(text.front())) text.remove_prefix(1);
    return text;
}

// Whether the text is XML whose first element is <svg>: a byte-order mark, white space,
// the XML declaration, comments, processing instructions and a doctype may come first.
bool is_svg(std::string_view text) {
    if (has_prefix(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
    for (;;) {
        text = skip_space(text);
        std::string_view end;
        if (has_prefix(text, "<?")) {
            end = "?>";
        } else if (has_prefix(text, "<!--")) {
            end = "-->";
        } else if (has_prefix(text, "<!DOCTYPE") || has_prefix(text, "<!doctype")) {
            end = ">";
        } else {
            break;
        }
        const auto closing = text.find(end);
        if (closing == std::string_view::npos) return false;
        text.remove_prefix(closing + end.size());
    }
    if (!has_prefix(text, "<svg") || text.size() < 5) return false;
    const char after = text[4];
    return is_xml_space(after) || after == '>' || after == '/';
}

// An ISO base media file whose major or compatible brands name AVIF.
bool is_avif(std::string_view head) {
    if (head.size() < 16 || head.substr(4, 4) != "ftyp") return false;
    const auto box = static_cast<std::size_t>(static_cast<unsigned char>(head[0])) << 24 |
                     static_cast<std::size_t>(static_cast<unsigned char>(head[1])) << 16 |
                     static_cast<std::size_t>(static_cast<unsigned char>(head[2])) << 8 |
                     static_cast<std::size_t>(static_cast<unsigned char>(head[3]));
    const auto brands = head.substr(0, std::min(box, head.size()));
    for (std::size_t at = 8; at + 4 <= brands.size(); at += 4) {
        if (at == 12) continue;  // the minor version, not a brand
        const auto brand = brands.substr(at, 4);
        if (brand == "avif" || brand == "avis") return true;
    }
    return false;
}

}  // namespace

std::optional<std::string_view> image_type_of(std::string_view head) {
    head = head.substr(0, kImageSniffLength);
    if (has_prefix(head, "\x89PNG\r\n\x1A\n")) return "image/png";
    if (has_prefix(head, "\xFF\xD8\xFF")) return "image/jpeg";
    if (has_prefix(head, "GIF87a") || has_prefix(head, "GIF89a")) return "image/gif";
    if (head.size() >= 12 && has_prefix(head, "RIFF") && head.substr(8, 4) == "WEBP") {
        return "image/webp";
    }
    if (is_avif(head)) return "image/avif";
    if (is_svg(head)) return "image/svg+xml";
    return std::nullopt;
}

}  // namespace veltrin
