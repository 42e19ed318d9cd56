#include "native/files/path_ops.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>  // renameat2 and RENAME_NOREPLACE (glibc, _GNU_SOURCE)
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "native/files/file_descriptor.hpp"
#include "native/files/path_rules.hpp"
#include "native/files/system_error.hpp"
#include "native/platform/gobject_ptr.hpp"

namespace veltrin {

namespace {

using platform::GErrorOut;
using platform::GObjectPtr;

constexpr const char* kNulText = "file name contained an unexpected NUL byte";

struct DirCloser {
    void operator()(DIR* dir) const noexcept { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool has_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

// The existence test for a path named in a request follows links: a dangling link does
// not exist. A failure to answer counts as absent.
bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool is_directory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::string> canonical(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(
        ::realpath(path.empty() ? "." : path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

// The canonical form of the nearest folder of `to` that exists, which is where the moved
// entry would end up inside.
std::optional<std::string> existing_ancestor(const std::string& to) {
    auto current = parent_path(to);
    while (current) {
        if (auto resolved = canonical(*current)) return resolved;
        if (current->empty()) return std::nullopt;
        current = parent_path(*current);
    }
    return std::nullopt;
}

// Whether moving the folder `from` to `to` would put it inside itself. A link to a folder is
// moved as the link, never the folder it names, so it may go into that folder.
bool lands_inside_itself(const std::string& from, const std::string& to) {
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    const auto source = canonical(from);
    const auto destination = existing_ancestor(to);
    return source && destination && is_same_or_inside(*source, *destination);
}

// 0, or the errno of a rename that refuses to replace anything. EINVAL and ENOSYS from
// renameat2 mean the file system (or kernel) has no no-replace rename; the plain rename is
// then used after a fresh existence check.
int rename_no_replace(const std::string& from, const std::string& to, bool plain_only) {
    if (!plain_only) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            return 0;
        }
        if (errno != EINVAL && errno != ENOSYS) return errno;
    }
    if (exists(to)) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Keeps the access and modification times of `info` on the entry at `path` (not following
// a link there).
int keep_times(const std::string& path, const struct stat& info) {
    const std::array<timespec, 2> times{info.st_atim, info.st_mtim};
    return ::utimensat(AT_FDCWD, path.c_str(), times.data(), AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// Permission bits to give a copy: set-user and set-group bits are dropped, as the copy
// belongs to whoever made it.
mode_t copied_mode(const struct stat& info) { return info.st_mode & 01777; }

// Copies a regular file's content into a new file; never opens an existing target.
int copy_file(const std::string& src, const std::string& dst, const struct stat& info) {
    const UniqueFd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) return errno;
    UniqueFd out(::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.valid()) return errno;
    std::vector<char> buffer(1 << 17);
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (got == 0) break;
        const int err =
            write_all(out.get(), std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        if (err != 0) return err == kWroteNothing ? EIO : err;
    }
    if (::fchmod(out.get(), copied_mode(info)) != 0) return errno;
    const std::array<timespec, 2> times{info.st_atim, info.st_mtim};
    if (::futimens(out.get(), times.data()) != 0) return errno;
    return out.close();
}

int copy_link(const std::string& src, const std::string& dst, const struct stat& info) {
    std::vector<char> target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    for (;;) {
        const ssize_t length = ::readlink(src.c_str(), target.data(), target.size());
        if (length < 0) return errno;
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            break;
        }
        target.resize(target.size() * 2);
    }
    target.push_back('\0');
    if (::symlink(target.data(), dst.c_str()) != 0) return errno;
    keep_times(dst, info);  // some file systems keep no link times; the link itself is made
    return 0;
}

// Creates the folders above `path` that are missing; one that already exists is fine.
int make_parents(const std::string& path) {
    const auto parent = parent_path(path);
    if (!parent || parent->empty() || is_directory(*parent)) return 0;
    if (const int err = make_parents(*parent); err != 0) return err;
    if (::mkdir(parent->c_str(), 0777) != 0 && errno != EEXIST) return errno;
    return 0;
}

int copy_entry(const std::string& src, const std::string& dst, const struct stat& info);

int copy_folder(const std::string& src, const std::string& dst, const struct stat& info) {
    // Owner access while the contents go in; the real bits are set once they are in.
    if (::mkdir(dst.c_str(), 0700) != 0) return errno;
    DirHandle dir(::opendir(src.c_str()));
    if (!dir) return errno;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) return errno;
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const auto child = join_path(src, name);
        struct stat child_info {};
        if (::lstat(child.c_str(), &child_info) != 0) return errno;
        if (const int err = copy_entry(child, join_path(dst, name), child_info); err != 0) {
            return err;
        }
    }
    if (::chmod(dst.c_str(), copied_mode(info)) != 0) return errno;
    return keep_times(dst, info);
}

// Copies one entry described by `info` (not following a link).
int copy_entry(const std::string& src, const std::string& dst, const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return copy_folder(src, dst, info);
    if (S_ISLNK(info.st_mode)) return copy_link(src, dst, info);
    if (S_ISREG(info.st_mode)) return copy_file(src, dst, info);
    // A pipe, socket or device node is made anew rather than read from.
    if (::mknod(dst.c_str(), copied_mode(info) | (info.st_mode & S_IFMT), info.st_rdev) != 0) {
        return errno;
    }
    return keep_times(dst, info);
}

// Removes `path` and, for a folder (never through a link), everything in it. An entry
// that cannot be removed because its folder is write-protected is removed after giving the
// owner write access to that folder, as deleting a read-only file would.
int remove_tree(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return errno;
    if (!S_ISDIR(info.st_mode)) return ::unlink(path.c_str()) == 0 ? 0 : errno;

    DirHandle dir(::opendir(path.c_str()));
    if (!dir && errno == EACCES && ::chmod(path.c_str(), (info.st_mode & 07777) | S_IRWXU) == 0) {
        dir.reset(::opendir(path.c_str()));
    }
    if (!dir) return errno;
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) return errno;
            break;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    dir.reset();
    bool opened_up = false;
    for (const auto& name : names) {
        const auto child = join_path(path, name);
        int err = remove_tree(child);
        if ((err == EACCES || err == EPERM) && !opened_up) {
            opened_up = true;
            if (::chmod(path.c_str(), (info.st_mode & 07777) | S_IRWXU) == 0) {
                err = remove_tree(child);
            }
        }
        if (err != 0) return err;
    }
    return ::rmdir(path.c_str()) == 0 ? 0 : errno;
}

}  // namespace

Result<Nothing> copy_recursive(const std::string& src, const std::string& dst) {
    if (has_nul(src) || has_nul(dst)) return fail(kNulText);
    struct stat info {};
    // A link at `src` itself is followed; links met inside a folder are copied as links.
    if (::stat(src.c_str(), &info) != 0) return fail(system_error_text(errno));
    // Only a folder brings the folders above it into being; a single file needs its folder.
    if (S_ISDIR(info.st_mode)) {
        if (const int err = make_parents(dst); err != 0) return fail(system_error_text(err));
    }
    if (const int err = copy_entry(src, dst, info); err != 0) return fail(system_error_text(err));
    return Nothing{};
}

Result<Nothing> move_path(const std::string& from, const std::string& to, const MoveSeams& seams) {
    if (has_nul(from) || has_nul(to)) return fail("Cannot move " + from + ": " + kNulText);
    if (lands_inside_itself(from, to)) {
        return fail("Cannot move " + from + " into " + to +
                    ": a folder cannot be moved into itself or one of its own folders");
    }
    if (exists(to)) return fail(to + " already exists");
    if (seams.after_check) seams.after_check();

    const int renamed = rename_no_replace(from, to, seams.plain_rename_only);
    if (renamed == 0) return Nothing{};
    if (renamed == EEXIST) return fail(to + " already exists");

    // The rename failed for another reason (most often another file system): copy, then
    // remove the source. The copy's own failure is the one reported.
    if (auto copied = copy_recursive(from, to); !copied) {
        return fail("Cannot move " + from + ": " + copied.error());
    }
    if (const int err = remove_tree(from); err != 0) {
        return fail("Copied to " + to + " but failed to remove " + from + ": " +
                    system_error_text(err));
    }
    return Nothing{};
}

namespace {

// The answer for a creation that failed with `err`.
Error creation_failure(const std::string& path, int err) {
    if (err == EEXIST) return fail(path + " already exists");
    return fail("Cannot create " + path + ": " + system_error_text(err));
}

}  // namespace

Result<std::string> create_file(const std::string& dir, const std::string& name) {
    const std::string path = join_path(dir, name);
    if (has_nul(path)) return fail("Cannot create " + path + ": " + kNulText);
    // O_EXCL: an existing file, folder or link (dangling too) is never opened.
    const UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file.valid()) return creation_failure(path, errno);
    return path;
}

Result<std::string> create_dir(const std::string& dir, const std::string& name) {
    const std::string path = join_path(dir, name);
    if (has_nul(path)) return fail("Cannot create " + path + ": " + kNulText);
    if (::mkdir(path.c_str(), 0777) != 0) return creation_failure(path, errno);
    return path;
}

Result<Nothing> delete_path(const std::string& path) {
    // An empty path would name the working folder and a NUL would cut the path short:
    // neither may reach the trash.
    if (path.empty()) return fail("Cannot delete : " + system_error_text(ENOENT));
    if (has_nul(path)) return fail("Cannot delete " + path + ": " + kNulText);
    GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    GErrorOut error;
    if (!g_file_trash(file.get(), nullptr, error.out())) {
        return fail("Cannot delete " + path + ": " + error.message());
    }
    return Nothing{};
}

}  // namespace veltrin
