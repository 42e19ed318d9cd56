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
