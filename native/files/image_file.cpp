/*
 * Opens image files for serving on POSIX systems and limits how many image bytes are served within
 * a time window. Opening checks the path, the file kind and the leading bytes, then works out how
 * much of the file is image data. The result carries the open descriptor and that length, which
 * the whole-file reader uses to fetch exactly those bytes. The budget is separate and keeps its
 * own record per path.
 */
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

// Reads up to `count` bytes at `offset`; answers fewer at the end of the file, none on an error.
std::string read_at(int fd, std::uint64_t offset, std::size_t count) {
    std::string out(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        // pread takes its own offset and leaves the descriptor's position alone, so reads can come
        // in any order.
        const ssize_t n =
            ::pread(fd, out.data() + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return out;
}

// Needs at least four bytes and starts from the last: 1A 02 00 00 gives 0x021A, 538. The unsigned
// cast keeps bytes from 0x80 up from sign-extending.
std::uint64_t little_endian32(std::string_view bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 4; i-- > 0;) {
        value = value << 8 | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

}  // namespace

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
    // The path may name something else since the stat above; O_NONBLOCK keeps opening a FIFO from
    // waiting, and the fstat below checks what was really opened.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) return cannot_show(system_error_text(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return cannot_show(system_error_text(errno));
    if (!S_ISREG(st.st_mode)) return cannot_show("not a regular file");
    const auto size = static_cast<std::uint64_t>(st.st_size);

    // An empty head means either an empty file or a failed read; clearing errno lets the next
    // check tell them apart.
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
        // The RIFF size leaves out its 8-byte header and the padding byte after an odd size: 537
        // gives 8 + 537 + 1 = 546, cut to the file's size.
        length = std::min(size, 8 + riff + (riff & 1));
    }
    // Tested on the image's length, not the file's: a 100 MiB file whose PNG data ends at 2 MiB
    // passes.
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
    // The file can shrink after it was opened; a cut image is refused.
    if (bytes.size() != image.value().length) {
        return fail("Cannot show " + path + ": " + system_error_text(errno != 0 ? errno : EIO));
    }
    return bytes;
}

// With limit 100 and window 10, 60 bytes for one path at time 0 make 50 for another at time 5 fail
// (110). At time 11 the first has expired and the 50 fit. A refusal records nothing.
bool ImageBudget::admit(const std::string& path, std::uint64_t bytes, double now) {
    std::uint64_t total = 0;
    for (auto entry = served_.begin(); entry != served_.end();) {
        if (now - entry->second.at > window_) {
            entry = served_.erase(entry);
        } else {
            // The path's earlier entry is left out because the new one replaces it; serving an
            // image again does not count it twice.
            if (entry->first != path) total += entry->second.bytes;
            ++entry;
        }
    }
    if (total + bytes > limit_) return false;
    served_[path] = Served{bytes, now};
    return true;
}

}  // namespace veltrin
