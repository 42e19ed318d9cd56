#include "native/files/read_save.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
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
#include <vector>

#include "native/files/file_descriptor.hpp"
#include "native/files/system_error.hpp"
#include "native/utf8.hpp"

namespace veltrin {
namespace {

constexpr std::string_view kNulInPath = "file name contained an unexpected NUL byte";
constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";
constexpr std::string_view kWriteZero = "failed to write whole buffer";
constexpr std::string_view kOutOfMemory = "out of memory";
constexpr std::string_view kNotRegular = "not a regular file";
constexpr std::uintmax_t kMegabyte = 1024 * 1024;
// The extended attribute that holds a file's POSIX access ACL.
constexpr std::string_view kAccessAcl = "system.posix_acl_access";

// The same limit the kernel applies when it follows links itself.
constexpr int kMaxLinkHops = 40;
// Longest part of the target's name copied into the temporary file's name, so that
// ".{name}.XXXXXX" stays within the usual 255-byte name limit.
constexpr std::size_t kMaxTempStem = 200;
constexpr int kTempAttempts = 100;

// The cause of a failed step; empty when the step succeeded.
using Failure = std::optional<std::string>;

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
// interrupted reads, and stops once `text` holds at least `limit` bytes. Answers 0 or the errno
// of the read that failed.
int read_to_end(int fd, std::string& text, std::size_t limit) {
    std::array<char, 64 * 1024> chunk;
    while (text.size() < limit) {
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
    return 0;
}

// Writes all of `content` from the descriptor's position; a write accepted with zero bytes
// ends the save.
Failure write_whole(int fd, std::string_view content) {
    const int err = write_all(fd, content);
    if (err == 0) return std::nullopt;
    if (err == kWroteNothing) return std::string(kWriteZero);
    return system_error_text(err);
}

// Rewrites an open regular file in place: truncate, write, flush, close. Used where replacing
// the file would lose something: other hard links, an owner, group or ACL the replacement cannot
// be given, or a folder we may not create files in. Not atomic: a failure part-way leaves the
// bytes written so far.
Failure rewrite_in_place(UniqueFd fd, std::string_view content) {
    while (::ftruncate(fd.get(), 0) != 0) {
        if (errno != EINTR) {
            return system_error_text(errno);
        }
    }
    if (auto failure = write_whole(fd.get(), content)) {
        return failure;
    }
    if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != EROFS) {
        return system_error_text(errno);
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

// Whether the replacement may stand in for the old file: true when it now carries the old file's
// owner, group and permission bits, false when the owner or group could not be given (changing
// the owner needs privileges we usually lack; the group alone is allowed for a group we belong
// to). The owner goes first because changing it clears the set-user-ID and set-group-ID bits.
Result<bool> copy_ownership_and_mode(int fd, const struct stat& old) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    struct stat now {};
    if (::fstat(fd, &now) != 0) {
        return fail(system_error_text(errno));
    }
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
        return false;
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
        return fail(system_error_text(errno));
    }
    return true;
}

bool is_unsupported(int err) { return err == ENOTSUP || err == EOPNOTSUPP; }

// The names of the extended attributes of an open file; none when the file system has none.
// Answers 0 or the errno of the listing.
int list_attributes(int fd, std::vector<std::string>& names) {
    std::string buffer;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            return is_unsupported(errno) ? 0 : errno;
        }
        buffer.resize(static_cast<std::size_t>(size));
        const ssize_t n = size == 0 ? 0 : ::flistxattr(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == ERANGE) {
                continue;  // the list grew in between
            }
            return errno;
        }
        buffer.resize(static_cast<std::size_t>(n));
        break;
    }
    for (std::size_t at = 0; at < buffer.size();) {
        const auto end = buffer.find('\0', at);
        const auto stop = end == std::string::npos ? buffer.size() : end;
        if (stop > at) {
            names.push_back(buffer.substr(at, stop - at));
        }
        at = stop + 1;
    }
    return 0;
}

// The value of one extended attribute, or the errno of the read.
int read_attribute(int fd, const std::string& name, std::string& value) {
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) {
            return errno;
        }
        value.resize(static_cast<std::size_t>(size));
        const ssize_t n = size == 0 ? 0 : ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (n < 0) {
            if (errno == ERANGE) {
                continue;
            }
            return errno;
        }
        value.resize(static_cast<std::size_t>(n));
        return 0;
    }
}

// Gives the replacement file the old file's extended attributes (user attributes, the ACL, a
// security label). An attribute the system refuses to set for lack of privilege (a security.* or
// trusted.* name) is left behind. Answers false when something that matters cannot be carried
// over: the ACL, or an attribute that could not be read or was refused for another reason; the
// file must then be rewritten in place.
bool copy_attributes(int from, int to) {
    std::vector<std::string> names;
    if (list_attributes(from, names) != 0) {
        return false;
    }
    // A new file takes an ACL from its folder's default ACL; the old file had none.
    if (std::find(names.begin(), names.end(), kAccessAcl) == names.end() &&
        ::fremovexattr(to, std::string(kAccessAcl).c_str()) != 0 && errno != ENODATA &&
        !is_unsupported(errno)) {
        return false;
    }
    for (const auto& name : names) {
        std::string value;
        if (const int err = read_attribute(from, name, value); err != 0) {
            if (err == ENODATA) {
                continue;  // removed in between
            }
            return false;
        }
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) == 0) {
            continue;
        }
        const int err = errno;
        const bool privilege = err == EPERM || err == EACCES || is_unsupported(err);
        if (name == kAccessAcl || !privilege) {
            return false;
        }
    }
    return true;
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
    // Special files are refused before opening, since opening a FIFO for writing waits for a
    // reader; the open does not wait either, and the check is repeated on what was opened.
    UniqueFd existing;
    struct stat old {};
    if (exists) {
        if (::stat(target.c_str(), &old) == 0 && !S_ISREG(old.st_mode) && !S_ISDIR(old.st_mode)) {
            return std::string(kNotRegular);
        }
        existing = UniqueFd(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (!existing.valid()) {
            return system_error_text(errno);
        }
        if (::fstat(existing.get(), &old) != 0) {
            return system_error_text(errno);
        }
        if (!S_ISREG(old.st_mode)) {
            return std::string(kNotRegular);
        }
        // Replacing the file would detach the other names from the new content.
        if (old.st_nlink > 1) {
            return rewrite_in_place(std::move(existing), content);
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
            return rewrite_in_place(std::move(existing), content);
        }
        return system_error_text(err);
    }
    UnlinkOnExit remove_temp(temp_path);

    // A replacement that cannot carry the old file's owner, group, ACL or attributes would
    // quietly take them away: such a file is rewritten in place instead.
    if (exists) {
        const auto carried = copy_ownership_and_mode(temp.get(), old);
        if (!carried) {
            return carried.error();
        }
        if (!carried.value() || !copy_attributes(existing.get(), temp.get())) {
            (void)temp.close();
            ::unlink(temp_path.c_str());
            remove_temp.release();
            return rewrite_in_place(std::move(existing), content);
        }
    }
    const auto finished = finish_new_file(temp, temp_path, target, {content}, prefix);
    if (finished.err == kWroteNothing) {
        return std::string(kWriteZero);
    }
    if (finished.err != 0) {
        // A sticky folder lets only the owner replace a file that others may write; such a
        // file is still saved, in place.
        if (finished.at_rename && exists && is_access_refusal(finished.err)) {
            return rewrite_in_place(std::move(existing), content);
        }
        return system_error_text(finished.err);
    }
    remove_temp.release();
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
    // Special files are refused before opening (a socket cannot be opened at all); the open does
    // not wait for a FIFO's writer, and what was opened is looked at again before reading.
    if (struct stat named{};
        ::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode)) {
        return cannot_read(kNotRegular);
    }
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) {
        return cannot_read(system_error_text(errno));
    }
    struct stat st {};
    const bool known = ::fstat(fd.get(), &st) == 0;
    // A folder is opened fine and fails on reading, with the system's own text.
    if (known && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        return cannot_read(kNotRegular);
    }
    const auto too_large = [&](std::uintmax_t size) {
        return cannot_read("the file is " + std::to_string((size + kMegabyte - 1) / kMegabyte) +
                           " MB, larger than the " + std::to_string(kMaxOpenSize / kMegabyte) +
                           " MB this editor opens");
    };
    if (known && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) > kMaxOpenSize) {
        return too_large(static_cast<std::uintmax_t>(st.st_size));
    }

    std::string text;
    int read_error = 0;
    try {
        // One allocation when the size is known.
        if (known && st.st_size > 0) {
            text.reserve(static_cast<std::size_t>(st.st_size));
        }
        read_error = read_to_end(fd.get(), text, kMaxOpenSize + 1);
    } catch (const std::bad_alloc&) {
        return cannot_read(kOutOfMemory);
    } catch (const std::length_error&) {
        return cannot_read(kOutOfMemory);
    }
    // A failed read is reported even when the bytes read so far are not UTF-8 either.
    if (read_error != 0) {
        return cannot_read(system_error_text(read_error));
    }
    // The file grew while it was read.
    if (text.size() > kMaxOpenSize) {
        struct stat now {};
        return too_large(::fstat(fd.get(), &now) == 0 ? static_cast<std::uintmax_t>(now.st_size)
                                                      : text.size());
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
