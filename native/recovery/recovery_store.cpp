/*
 * Keeps a recovery copy of a document in a private folder, in files named after the running
 * instance. An instance holds a flock on its own lock file while it runs, so a lock that can be
 * taken marks an instance that has ended. Writing replaces the copy through a temporary file;
 * taking answers the own copy first, or else renames the copies of ended instances to this one's
 * name and answers the newest. Discarding and a normal exit delete copies. The free functions at
 * the end share one store for the process, whose mutex_ serialises the public operations.
 */
#include "native/recovery/recovery_store.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "native/files/file_descriptor.hpp"
#include "native/files/file_identity.hpp"
#include "native/files/system_error.hpp"

namespace veltrin {
namespace {

// With an id of 42-900-1a2b3c4d, the own copy is 42-900-1a2b3c4d.recovery, a copy taken over is
// 42-900-1a2b3c4d~1.recovery, the lock is 42-900-1a2b3c4d.lock and the temporary file is
// .42-900-1a2b3c4d.tmp.
constexpr std::string_view kCopySuffix = ".recovery";
constexpr std::string_view kLockSuffix = ".lock";
// With a pause of 10 ms after each refused lock, this comes to about one second before prepare
// gives up.
constexpr int kLockAttempts = 100;

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The instance a file of the folder belongs to: its name up to the first '~' or '.'.
// Hidden files (temporary files) and foreign names belong to nobody.
std::optional<std::string> owner_of(const std::string& name) {
    if (name.empty() || name.front() == '.') return std::nullopt;
    if (!ends_with(name, kCopySuffix) && !ends_with(name, kLockSuffix)) return std::nullopt;
    // For 42-900-1a2b3c4d~2.recovery this stops at the '~' and gives 42-900-1a2b3c4d, so a copy
    // counts for the instance that took it over.
    const auto end = name.find_first_of("~.");
    const auto owner = name.substr(0, end);
    // The characters that this_instance_id can produce. The owner goes back into file names, so
    // names of other shapes are left alone.
    if (owner.empty() || owner.find_first_not_of("0123456789abcdef-") != std::string::npos) {
        return std::nullopt;
    }
    return owner;
}

// Collects the names before the caller acts on them, so renaming and deleting files does not
// disturb a directory read in progress. A folder that cannot be opened gives an empty list.
std::vector<std::string> folder_entries(const std::string& folder) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    return names;
}

std::string failure(std::string_view what, int err) {
    return std::string(what) + ": " + system_error_text(err);
}

// Creates `path` and any missing parents with mode 0700 (the owner's private state).
int make_private_folders(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so a symbolic link here counts as not a folder, even when it
    // points to one.
    if (::lstat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT) return errno;
    const auto slash = path.rfind('/');
    // A slash at position 0 means that the parent is the root, where the recursion ends.
    if (slash != std::string::npos && slash > 0) {
        if (const int err = make_private_folders(path.substr(0, slash)); err != 0) return err;
    }
    // Another instance may have made the folder since the check above, which is as good as making
    // it here.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    return 0;
}

// Wall-clock time, since the values are compared between copies from different processes and
// boots, where a monotonic clock has no common start.
std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Reads a copy: one JSON header line {"path", "time", "identity"}, then the document's bytes.
// Copies written before the identity was kept have none.
std::optional<RecoveryCopy> read_copy(const std::string& folder, const std::string& name) {
    // O_NOFOLLOW refuses a symbolic link under a copy's name, and the fstat below checks the very
    // file that was opened.
    UniqueFd fd(::open((folder + "/" + name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) return std::nullopt;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::string bytes;
    // The size just saves reallocations; the loop reads until end of file, whatever the size was.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    // JSON escapes line breaks inside strings, so the first raw newline ends the header even when
    // the path contains one.
    const auto newline = bytes.find('\n');
    if (newline == std::string::npos) return std::nullopt;
    // With exceptions turned off, a broken header gives a discarded value, which is_object
    // rejects.
    const auto header = nlohmann::json::parse(bytes.substr(0, newline), nullptr, false);
    if (!header.is_object() || !header.contains("path") || !header["path"].is_string() ||
        !header.contains("time") || !header["time"].is_number_integer()) {
        return std::nullopt;
    }
    RecoveryCopy copy;
    // The id is the bare file name, which discard later takes back.
    copy.id = name;
    copy.path = header["path"].get<std::string>();
    copy.time_ms = header["time"].get<std::int64_t>();
    if (const auto identity = header.find("identity");
        identity != header.end() && identity->is_string()) {
        copy.identity = identity->get<std::string>();
    }
    copy.content = bytes.substr(newline + 1);
    return copy;
}

std::string read_first_line(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

RecoveryStore::RecoveryStore(std::string folder, std::string instance_id)
    : folder_(std::move(folder)), id_(std::move(instance_id)) {}

// Closing the descriptor frees the lock but leaves the files, so a later instance can take the
// copy over.
RecoveryStore::~RecoveryStore() {
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

// Makes the folder and takes this instance's lock. The lock file may be opened for a moment
// by another instance checking whether we still run; that one finds our lock held once we
// have it, and a check that came first and removed the file is noticed by comparing the
// locked file with the one at the lock's name.
Result<Nothing> RecoveryStore::prepare() {
    // Called by write and take with mutex_ held; once the lock is taken, further calls cost
    // nothing.
    if (lock_fd_ >= 0) return Nothing{};
    if (const int err = make_private_folders(folder_); err != 0) {
        return fail(failure("Cannot create the recovery folder " + folder_, err));
    }
    struct stat folder_info {};
    // A folder that existed before keeps its old mode, so it is narrowed here: 0755 & 077 is 055,
    // not zero, and the folder becomes 0700.
    if (::lstat(folder_.c_str(), &folder_info) == 0 && (folder_info.st_mode & 077) != 0) {
        ::chmod(folder_.c_str(), 0700);
    }
    const std::string lock_path = folder_ + "/" + id_ + std::string(kLockSuffix);
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        UniqueFd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd.valid())
            return fail(failure("Cannot create the recovery lock " + lock_path, errno));
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            // These two mean that someone else holds the lock for now, or that a signal came in
            // between; other errors would not pass by waiting.
            if (errno != EWOULDBLOCK && errno != EINTR) {
                return fail(failure("Cannot lock " + lock_path, errno));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        struct stat held {
        }, named{};
        // flock belongs to the opened file, not to its name. If a take_over removed the name
        // between open and flock, the inodes differ or the name is gone, and the next round opens
        // a fresh file.
        if (::fstat(fd.get(), &held) == 0 && ::stat(lock_path.c_str(), &named) == 0 &&
            held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
            // The descriptor must stay open for the life of the instance, because closing it would
            // free the lock.
            lock_fd_ = fd.release();
            return Nothing{};
        }
    }
    return fail("Cannot lock " + lock_path + ": another process keeps taking it");
}

Result<Nothing> RecoveryStore::write(const std::string& path, const std::string& content) {
    std::lock_guard guard(mutex_);
    if (auto ready = prepare(); !ready) return ready;
    // Lies in the same folder so that it can be renamed onto the target, and its leading dot makes
    // owner_of skip it.
    const std::string temp = folder_ + "/." + id_ + ".tmp";
    const std::string target = folder_ + "/" + id_ + std::string(kCopySuffix);
    const auto identity = path.empty() ? std::nullopt : file_identity(path);
    // The replace handler swaps invalid UTF-8 in the path for a substitute character, where the
    // default would throw. Compact output keeps the header on one line.
    const std::string header =
        nlohmann::json{{"path", path},
                       {"time", now_ms()},
                       {"identity", identity ? nlohmann::json(*identity) : nlohmann::json(nullptr)}}
            .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
        "\n";
    const auto cannot = [](int err) {
        return fail(failure("Cannot write the recovery copy", err));
    };

    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) return cannot(errno);
    // The mode given to open applies to a new file; a temporary file left from before would keep
    // its old one.
    if (::fchmod(fd.get(), 0600) != 0) return cannot(errno);
    const auto finished = finish_new_file(fd, temp, target, {header, content}, folder_);
    if (finished.err != 0) {
        if (finished.at_rename) ::unlink(temp.c_str());
        // kWroteNothing is the helper's own code and no errno, so it is reported as an I/O error.
        return cannot(finished.err == kWroteNothing ? EIO : finished.err);
    }
    return Nothing{};
}

// Deletes just this instance's own copy; those taken over go through discard. A copy that is not
// there counts as removed.
Result<Nothing> RecoveryStore::remove() {
    std::lock_guard guard(mutex_);
    const std::string target = folder_ + "/" + id_ + std::string(kCopySuffix);
    if (::unlink(target.c_str()) != 0 && errno != ENOENT) {
        return fail(failure("Cannot remove the recovery copy", errno));
    }
    return Nothing{};
}

// Takes over the copies of `owner` when its lock is free: the owner has ended. Holding the
// owner's lock while renaming keeps two starting instances from taking the same copy.
void RecoveryStore::take_over(const std::string& owner) {
    const std::string lock_path = folder_ + "/" + owner + std::string(kLockSuffix);
    // O_CREAT makes a lock file where a copy has none, so that two instances still compete for the
    // same one.
    UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.valid() || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return;  // still running
    for (const auto& name : folder_entries(folder_)) {
        // Includes copies that the ended owner had itself taken from others and not discarded.
        if (owner_of(name) != owner || !ends_with(name, kCopySuffix)) continue;
        // The counter gives each copy a new name, as one owner can leave several: its own and some
        // numbered ones.
        const std::string taken =
            id_ + "~" + std::to_string(++taken_count_) + std::string(kCopySuffix);
        ::rename((folder_ + "/" + name).c_str(), (folder_ + "/" + taken).c_str());
    }
    ::unlink((folder_ + "/." + owner + ".tmp").c_str());
    ::unlink(lock_path.c_str());
}

// Searches the folder, not a list of what was just renamed, so copies from an earlier take that
// were not discarded are offered again. Unreadable copies are skipped and stay on disk.
std::optional<RecoveryCopy> RecoveryStore::newest_taken() {
    std::optional<RecoveryCopy> newest;
    for (const auto& name : folder_entries(folder_)) {
        if (name.rfind(id_ + "~", 0) != 0 || !ends_with(name, kCopySuffix)) continue;
        auto copy = read_copy(folder_, name);
        if (!copy) continue;
        if (!newest || copy->time_ms > newest->time_ms) newest = std::move(copy);
    }
    return newest;
}

Result<std::optional<RecoveryCopy>> RecoveryStore::take() {
    std::lock_guard guard(mutex_);
    if (auto ready = prepare(); !ready) return fail(ready.error());
    // An own copy ends the search here, and the copies of other instances stay untouched until a
    // later call.
    if (auto own = read_copy(folder_, id_ + std::string(kCopySuffix))) {
        own->own = true;
        return std::optional<RecoveryCopy>(std::move(own));
    }
    // An owner usually has both a lock and a copy, and the set lists it once. It is complete
    // before take_over begins to rename and delete.
    std::set<std::string> owners;
    for (const auto& name : folder_entries(folder_)) {
        if (auto owner = owner_of(name); owner && *owner != id_) owners.insert(*owner);
    }
    for (const auto& owner : owners) take_over(owner);
    return newest_taken();
}

Result<Nothing> RecoveryStore::discard(const std::string& id) {
    std::lock_guard guard(mutex_);
    const std::string prefix = id_ + "~";
    // The id is joined to the folder path, so it must have exactly the form that take_over
    // creates: prefix, at least one digit, suffix. 42-900-1a2b3c4d~3.recovery passes, while a name
    // with no digits or with a slash does not.
    const bool taken = id.rfind(prefix, 0) == 0 && ends_with(id, kCopySuffix) &&
                       id.size() > prefix.size() + kCopySuffix.size() &&
                       id.substr(prefix.size(), id.size() - prefix.size() - kCopySuffix.size())
                               .find_first_not_of("0123456789") == std::string::npos;
    if (!taken && id != id_ + std::string(kCopySuffix)) {
        return fail("Not a recovery copy of this instance: " + id);
    }
    if (::unlink((folder_ + "/" + id).c_str()) != 0 && errno != ENOENT) {
        return fail(failure("Cannot remove the recovery copy", errno));
    }
    return Nothing{};
}

void RecoveryStore::release_at_exit() {
    std::lock_guard guard(mutex_);
    // Without the lock, this instance has written and taken nothing, so there is nothing to clean
    // up.
    if (lock_fd_ < 0) return;
    ::unlink((folder_ + "/" + id_ + std::string(kCopySuffix)).c_str());
    const auto names = folder_entries(folder_);
    // Copies taken over but not discarded outlive a normal exit, and the lock file stays beside
    // them for the next instance to take.
    const bool holds_taken = std::any_of(names.begin(), names.end(), [&](const auto& name) {
        return name.rfind(id_ + "~", 0) == 0 && ends_with(name, kCopySuffix);
    });
    // The name goes while the lock is still held; an instance that opened the file before notices
    // the change in prepare.
    if (!holds_taken) ::unlink((folder_ + "/" + id_ + std::string(kLockSuffix)).c_str());
    ::close(std::exchange(lock_fd_, -1));
}

std::string recovery_folder() {
    std::string base;
    // The XDG rules allow absolute paths only, so an empty or relative value falls back to the
    // home folder.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home != nullptr ? home : "") + "/.local/state";
    }
    return base + "/veltrin/recovery";
}

// A process id alone is reused over time; the start time tells apart processes within one boot,
// and the boot id tells boots apart. An example is 42-900-1a2b3c4d, with "0" for a part that
// cannot be read.
std::string this_instance_id() {
    // Field 22 of /proc/self/stat, the start time; the command name before it is in
    // parentheses and may hold spaces, so count from the last ')'.
    std::string start = "0";
    const std::string stat = read_first_line("/proc/self/stat");
    if (const auto close = stat.rfind(')'); close != std::string::npos) {
        std::string_view rest(stat);
        // Skips the parenthesis and the space after it, so the rest begins at field 3.
        rest.remove_prefix(close + 2);
        // Drops fields 3 to 21, one in each round, which leaves field 22 at the front.
        for (int field = 3; field < 22 && !rest.empty(); ++field) {
            const auto space = rest.find(' ');
            rest.remove_prefix(space == std::string_view::npos ? rest.size() : space + 1);
        }
        start = std::string(rest.substr(0, rest.find(' ')));
        if (start.empty() || start.find_first_not_of("0123456789") != std::string::npos) {
            start = "0";
        }
    }
    std::string boot = read_first_line("/proc/sys/kernel/random/boot_id");
    boot.erase(std::remove(boot.begin(), boot.end(), '-'), boot.end());
    // Eight hex digits keep file names short.
    boot = boot.substr(0, 8);
    if (boot.empty() || boot.find_first_not_of("0123456789abcdef") != std::string::npos) {
        boot = "0";
    }
    return std::to_string(::getpid()) + "-" + start + "-" + boot;
}

namespace {

// Guards the creation of the store; its operations run under the store's own mutex_.
std::mutex process_store_mutex;
std::unique_ptr<RecoveryStore> process_store_instance;

// Creates the store on first use. The reference stays valid after the guard ends, since the
// pointer is set once and not replaced.
RecoveryStore& process_store() {
    std::lock_guard guard(process_store_mutex);
    if (!process_store_instance) {
        process_store_instance =
            std::make_unique<RecoveryStore>(recovery_folder(), this_instance_id());
    }
    return *process_store_instance;
}

}  // namespace

Result<Nothing> write_recovery(const std::string& path, const std::string& content) {
    return process_store().write(path, content);
}

Result<Nothing> remove_recovery() { return process_store().remove(); }

// An empty path, that of a document without a file, becomes null, as does a missing identity.
nlohmann::json recovery_copy_json(const RecoveryCopy& copy) {
    return {{"id", copy.id},
            {"path", copy.path.empty() ? nlohmann::json(nullptr) : nlohmann::json(copy.path)},
            {"time", copy.time_ms},
            {"identity", copy.identity ? nlohmann::json(*copy.identity) : nlohmann::json(nullptr)},
            {"content", copy.content},
            {"own", copy.own}};
}

// No copy to recover is a success with a JSON null, distinct from a failure.
Result<nlohmann::json> take_recovery() {
    auto taken = process_store().take();
    if (!taken) return fail(taken.error());
    const auto& copy = taken.value();
    return copy ? recovery_copy_json(*copy) : nlohmann::json(nullptr);
}

Result<Nothing> discard_recovery(const std::string& id) { return process_store().discard(id); }

void release_recovery_at_exit() {
    std::lock_guard guard(process_store_mutex);
    // A process that did not use recovery has no store, and none is created just to be released.
    if (process_store_instance) process_store_instance->release_at_exit();
}

}  // namespace veltrin
