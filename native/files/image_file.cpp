#include "native/files/image_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "native/files/file_descriptor.hpp"
#include "native/files/system_error.hpp"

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

// Reads up to `limit` bytes more onto `out`; answers 0 or the errno of the read that failed.
int read_up_to(int fd, std::string& out, std::size_t limit) {
    char buffer[65536];
    while (out.size() < limit) {
        const auto wanted = std::min(sizeof buffer, limit - out.size());
        const ssize_t got = ::read(fd, buffer, wanted);
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (got == 0) break;
        out.append(buffer, static_cast<std::size_t>(got));
    }
    return 0;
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

Result<ImageFile> read_image_file(const std::string& path) {
    const auto cannot_show = [&path](std::string_view cause) {
        return fail("Cannot show " + path + ": " + std::string(cause));
    };
    if (path.find('\0') != std::string::npos) return cannot_show("unexpected NUL byte");
    if (path.empty() || path.front() != '/') return cannot_show("not an absolute path");
    // A FIFO, device or socket is refused before it is opened, so nothing waits on it.
    if (struct stat named{}; ::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
        return cannot_show("not a regular file");
    }
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) return cannot_show(system_error_text(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return cannot_show(system_error_text(errno));
    if (!S_ISREG(st.st_mode)) return cannot_show("not a regular file");
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxImageSize) {
        return cannot_show("larger than 64 MB");
    }

    ImageFile image;
    try {
        if (const int err = read_up_to(fd.get(), image.bytes, kImageSniffLength); err != 0) {
            return cannot_show(system_error_text(err));
        }
        const auto type = image_type_of(image.bytes);
        if (!type) return cannot_show("not an image");
        image.content_type = std::string(*type);
        image.bytes.reserve(static_cast<std::size_t>(st.st_size));
        if (const int err = read_up_to(fd.get(), image.bytes, kMaxImageSize + 1); err != 0) {
            return cannot_show(system_error_text(err));
        }
    } catch (const std::bad_alloc&) {
        return cannot_show(system_error_text(ENOMEM));
    }
    if (image.bytes.size() > kMaxImageSize) return cannot_show("larger than 64 MB");
    return image;
}

}  // namespace veltrin
