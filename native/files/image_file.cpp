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

// Reads up to `count` bytes at `offset`; answers fewer at the end of the file, none on an error.
std::string read_at(int fd, std::uint64_t offset, std::size_t count) {
    std::string out(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n =
            ::pread(fd, out.data() + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return out;
}

std::uint64_t little_endian32(std::string_view bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 4; i-- > 0;) {
        value = value << 8 | static_cast<unsigned char>(bytes[i]);
    }
    return value;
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

Result<ImageFile> open_image_file(const std::string& path) {
    const auto cannot_show = [&path](std::string_view cause) {
        return fail("Cannot show " + path + ": " + std::string(cause));
    };
    if (path.find('\0') != std::string::npos) return cannot_show("unexpected NUL byte");
    if (path.empty() || path.front() != '/') return cannot_show("not an absolute path");
    // A FIFO, device or socket is refused before it is opened, so nothing waits on it.
    if (struct stat named{}; ::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
        return cannot_show("not a regular file");
    }
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) return cannot_show(system_error_text(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return cannot_show(system_error_text(errno));
    if (!S_ISREG(st.st_mode)) return cannot_show("not a regular file");
    const auto size = static_cast<std::uint64_t>(st.st_size);

    errno = 0;
    const std::string head = read_at(fd.get(), 0, kImageSniffLength);
    if (head.empty() && errno != 0) return cannot_show(system_error_text(errno));
    const auto type = image_type_of(head);
    if (!type) return cannot_show("not an image");
    std::uint64_t length = size;
    if (*type == "image/png") {
        length = png_length(size, [&fd](std::uint64_t offset, std::size_t count) {
            return read_at(fd.get(), offset, count);
        });
    } else if (*type == "image/webp") {
        const std::uint64_t riff = little_endian32(std::string_view(head).substr(4, 4));
        length = std::min(size, 8 + riff + (riff & 1));
    }
    if (length > kMaxImageSize) return cannot_show("larger than 64 MB");
    return ImageFile{std::string(*type), std::move(fd), length};
}

Result<std::string> read_image_file(const std::string& path) {
    auto image = open_image_file(path);
    if (!image) return fail(image.error());
    std::string bytes;
    try {
        bytes = read_at(image.value().fd.get(), 0, static_cast<std::size_t>(image.value().length));
    } catch (const std::bad_alloc&) {
        return fail("Cannot show " + path + ": " + system_error_text(ENOMEM));
    }
    if (bytes.size() != image.value().length) {
        return fail("Cannot show " + path + ": " + system_error_text(errno != 0 ? errno : EIO));
    }
    return bytes;
}

bool ImageBudget::admit(const std::string& path, std::uint64_t bytes, double now) {
    std::uint64_t total = 0;
    for (auto entry = served_.begin(); entry != served_.end();) {
        if (now - entry->second.at > window_) {
            entry = served_.erase(entry);
        } else {
            if (entry->first != path) total += entry->second.bytes;
            ++entry;
        }
    }
    if (total + bytes > limit_) return false;
    served_[path] = Served{bytes, now};
    return true;
}

}  // namespace veltrin
