#include "native/files/read_save.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "native/files/system_error.hpp"
#include "native/utf8.hpp"

namespace veltrin {
namespace {

constexpr std::string_view kNulInPath = "file name contained an unexpected NUL byte";
constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";
constexpr std::string_view kWriteZero = "failed to write whole buffer";
constexpr std::string_view kOutOfMemory = "out of memory";

// The same limit the kernel applies when it follows links itself.
constexpr int kMaxLinkHops = 40;
// Longest part of the target's name copied into the temporary file's name, so that
// ".{name}.XXXXXX" stays within the usual 255-byte name limit.
constexpr std::size_t kMaxTempStem = 200;
constexpr int kTempAttempts = 100;

// The cause of a failed step; empty when the step succeeded.
using Failure = std::optional<std::string>;

// Owns one file descriptor and closes it when it goes out of scope.
class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    [[nodiscard]] int get() const noexcept { return fd_; }
    [[nodiscard]] bool valid() const noexcept { return fd_ >= 0; }

    // Closes now and answers close's own errno (0 on success): some file systems report a failed
    // write-back only here. On Linux the descriptor is gone even when close was interrupted.
    int close() noexcept {
        if (fd_ < 0) {
            return 0;
        }
        if (::close(std::exchange(fd_, -1)) == 0) {
            return 0;
        }
        const int err = errno;
        return err == EINTR ? 0 : err;
    }

private:
    void reset() noexcept {
        if (fd_ >= 0) {
            ::close(std::exchange(fd_, -1));
        }
    }

    int fd_ = -1;
};

// Removes a file when it goes out of scope unless released: the temporary file of a save that did
// not get as far as replacing the target.
class UnlinkOnExit {
public:
    explicit UnlinkOnExit(std::string path) : path_(std::move(path)) {}
    UnlinkOnExit(const UnlinkOnExit&) = delete;
    UnlinkOnExit& operator=(const UnlinkOnExit&) = delete;
    ~UnlinkOnExit() {
        if (armed_) {
            ::unlink(path_.c_str());
        }
    }
    void release() noexcept { armed_ = false; }

private:
    std::string path_;
    bool armed_ = true;
};

// Appends everything from the descriptor's position to end of file to `text`, repeating
// interrupted reads. Answers 0 or the errno of the read that failed.
int read_to_end(int fd, std::string& text) {
    std::array<char, 64 * 1024> chunk;
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return 0;
        }
        text.append(chunk.data(), static_cast<std::size_t>(n));
    }
}

// Writes all of `content` from the descriptor's position: each write hands the system the rest of
// the bytes, interrupted writes are repeated, and a write accepted with zero bytes ends the save.
Failure write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return system_error_text(errno);
        }
        if (n == 0) {
            return std::string(kWriteZero);
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

// Rewrites an open file in place: truncate (regular files only; FIFOs and devices cannot be
// truncated and ignore it on open), write, close. Used where replacing the file would break
// something: hard links, special files, or a folder we may not create files in.
Failure rewrite_in_place(UniqueFd fd, bool truncate, std::string_view content) {
    if (truncate) {
        while (::ftruncate(fd.get(), 0) != 0) {
            if (errno != EINTR) {
                return system_error_text(errno);
            }
        }
    }
    if (auto failure = write_all(fd.get(), content)) {
        return failure;
    }
    if (const int err = fd.close(); err != 0) {
        return system_error_text(err);
    }
    return std::nullopt;
}

// The folder part of a path including its final '/', or "" when the path has no '/'; prepending
// it to a name gives a path to that name in the same folder.
std::string folder_prefix(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string file_name(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The text of the symbolic link at `path`, or the errno of the failed read.
int read_link(const std::string& path, std::string& out) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            return ENOENT;
        }
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            out = std::move(buffer);
            return 0;
        }
        buffer.resize(buffer.size() * 2);  // possibly cut short: try again with more room
    }
}

// The file a save of `path` must write: `path` with symbolic links of its last component followed,
// as opening it would, so that a link is saved through to the file it names and stays a link. A
// relative link text is taken relative to the link's folder. A link that points nowhere answers
// the path it points to, which the save then creates. `exists` tells whether the answer names an
// existing entry. Answers 0 or an errno.
int resolve_target(const std::string& path, std::string& target, bool& exists) {
    target = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                return errno;
            }
            exists = false;
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            return 0;
        }
        if (hops == kMaxLinkHops) {
            return ELOOP;
        }
        std::string link;
        if (const int err = read_link(target, link); err != 0) {
            return err;
        }
        target = link.front() == '/' ? std::move(link) : folder_prefix(target) + link;
    }
}

// Six characters for a temporary name, from the kernel's random source, or from the clock and a
// counter when that is unavailable (uniqueness is settled by exclusive creation anyway).
std::string random_suffix() {
    constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        static std::atomic<std::uint64_t> counter{0};
        bits = static_cast<std::uint64_t>(
                   std::chrono::steady_clock::now().time_since_epoch().count()) ^
               (counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL);
    }
    std::string suffix(6, '\0');
    for (char& c : suffix) {
        c = kAlphabet[bits % kAlphabet.size()];
        bits /= kAlphabet.size();
    }
    return suffix;
}

// Creates a new, empty file ".{name}.XXXXXX" in the folder `prefix` names, exclusively, so no
// existing file is ever opened or replaced. `mode` is subject to the umask and the folder's default
// ACL, as for any newly created file. Answers 0 or the errno of the last attempt.
int create_temp(const std::string& prefix, const std::string& name, mode_t mode, UniqueFd& fd,
                std::string& temp_path) {
    const std::string stem = prefix + "." + name.substr(0, kMaxTempStem) + ".";
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        temp_path = stem + random_suffix();
        fd = UniqueFd(::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (fd.valid()) {
            return 0;
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

// Gives the replacement file the old file's owner, group and permission bits. Changing the owner
// needs privileges we usually lack; then the group alone is tried (allowed for a group we belong
// to), and a refusal of either is accepted. The owner goes first because changing it clears the
// set-user-ID and set-group-ID bits.
Failure copy_ownership_and_mode(int fd, const struct stat& old) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
        return system_error_text(errno);
    }
    return std::nullopt;
}

// Flushes the folder's entry list so that the rename survives a crash; not every file system
// supports it, so failures are ignored.
void sync_folder(const std::string& prefix) {
    const UniqueFd folder(
        ::open(prefix.empty() ? "." : prefix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid()) {
        (void)::fsync(folder.get());
    }
}

bool is_access_refusal(int err) { return err == EACCES || err == EPERM || err == EROFS; }

Failure save(const std::string& path, std::string_view content) {
    if (path.empty()) {
        return system_error_text(ENOENT);
    }
    std::string target;
    bool exists = false;
    if (const int err = resolve_target(path, target, exists); err != 0) {
        return system_error_text(err);
    }

    // An existing file is opened for writing first, without truncating it: this applies the
    // system's access rules (a read-only file, a folder, a read-only mount) exactly as a plain
    // rewrite would, and gives a descriptor for the cases that must be rewritten in place.
    UniqueFd existing;
    struct stat old {};
    if (exists) {
        existing = UniqueFd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
        if (!existing.valid()) {
            return system_error_text(errno);
        }
        if (::fstat(existing.get(), &old) != 0) {
            return system_error_text(errno);
        }
        if (!S_ISREG(old.st_mode)) {
            return rewrite_in_place(std::move(existing), false, content);
        }
        // Replacing the file would detach the other names from the new content.
        if (old.st_nlink > 1) {
            return rewrite_in_place(std::move(existing), true, content);
        }
    }

    const std::string name = file_name(target);
    if (name.empty()) {
        return system_error_text(EISDIR);  // what creating "missing/" reports
    }
    const std::string prefix = folder_prefix(target);

    // The replacement is private until it carries the old file's permissions; a new file gets the
    // mode that creating it directly would give.
    UniqueFd temp;
    std::string temp_path;
    if (const int err = create_temp(prefix, name, exists ? 0600 : 0666, temp, temp_path);
        err != 0) {
        // A writable file in a folder we may not add to can still be saved, in place.
        if (exists && is_access_refusal(err)) {
            return rewrite_in_place(std::move(existing), true, content);
        }
        return system_error_text(err);
    }
    UnlinkOnExit remove_temp(temp_path);

    if (exists) {
        if (auto failure = copy_ownership_and_mode(temp.get(), old)) {
            return failure;
        }
    }
    if (auto failure = write_all(temp.get(), content)) {
        return failure;
    }
    if (::fsync(temp.get()) != 0) {
        return system_error_text(errno);
    }
    if (const int err = temp.close(); err != 0) {
        return system_error_text(err);
    }
    if (::rename(temp_path.c_str(), target.c_str()) != 0) {
        const int err = errno;
        // A sticky folder lets only the owner replace a file that others may write; such a
        // file is still saved, in place.
        if (exists && is_access_refusal(err)) {
            return rewrite_in_place(std::move(existing), true, content);
        }
        return system_error_text(err);
    }
    remove_temp.release();
    sync_folder(prefix);
    return std::nullopt;
}

}  // namespace

Result<std::string> open_file(const std::string& path) {
    const auto cannot_read = [&path](std::string_view cause) {
        return fail("Cannot read " + path + ": " + std::string(cause));
    };
    if (path.find('\0') != std::string::npos) {
        return cannot_read(kNulInPath);
    }
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) {
        return cannot_read(system_error_text(errno));
    }

    std::string text;
    int read_error = 0;
    try {
        // One allocation when the size is known; a folder is opened fine and fails on reading.
        struct stat st {};
        if (::fstat(fd.get(), &st) == 0 && st.st_size > 0) {
            if (static_cast<std::uintmax_t>(st.st_size) > text.max_size()) {
                return cannot_read(kOutOfMemory);
            }
            text.reserve(static_cast<std::size_t>(st.st_size));
        }
        read_error = read_to_end(fd.get(), text);
    } catch (const std::bad_alloc&) {
        return cannot_read(kOutOfMemory);
    } catch (const std::length_error&) {
        return cannot_read(kOutOfMemory);
    }
    // A failed read is reported even when the bytes read so far are not UTF-8 either.
    if (read_error != 0) {
        return cannot_read(system_error_text(read_error));
    }
    if (!is_valid_utf8(text)) {
        return cannot_read(kInvalidUtf8);
    }
    return text;
}

Result<Nothing> save_file(const std::string& path, const std::string& content) {
    Failure failure = path.find('\0') != std::string::npos ? Failure(std::string(kNulInPath))
                                                           : save(path, content);
    if (failure) {
        return fail("Cannot save " + path + ": " + *failure);
    }
    return Nothing{};
}

}  // namespace veltrin
