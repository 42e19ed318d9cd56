// The recovery store on Windows: the same folder layout and names as on Linux, under
// %LOCALAPPDATA%\veltrin\recovery (outside the program's install folder). An instance's lock
// is its lock file held open without sharing: while the instance runs nobody else can open
// it, and the system closes it when the process ends, however it ends.

#include <windows.h>
// clang-format off
#include <shlobj.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "native/files/file_identity.hpp"
#include "native/files/system_error.hpp"
#include "native/files/wide_win.hpp"
#include "native/recovery/recovery_store.hpp"

namespace veltrin {
namespace {

// Copies and locks share one folder and are told apart by these endings alone, so writing,
// scanning, taking over and discarding must all build and test names with them.
constexpr std::string_view kCopySuffix = ".recovery";
constexpr std::string_view kLockSuffix = ".lock";
// With the 10 ms sleep after each failed try in prepare(), 100 attempts make a caller wait about
// one second before it gets the error.
constexpr int kLockAttempts = 100;

// The size test comes first because the subtraction is unsigned and would wrap for a text shorter
// than the suffix.
bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Gives the instance id at the front of a copy's or lock's name, or nullopt for other files.
// "12-34.lock", "12-34.recovery" and "12-34~2.recovery" all give "12-34". Names starting with a
// dot, such as the temporary file of write(), are passed over, and so is "notes.recovery", because
// an id holds only digits, the letters a to f and dashes.
std::optional<std::string> owner_of(const std::string& name) {
    if (name.empty() || name.front() == '.') return std::nullopt;
    if (!ends_with(name, kCopySuffix) && !ends_with(name, kLockSuffix)) return std::nullopt;
    const auto owner = name.substr(0, name.find_first_of("~."));
    if (owner.empty() || owner.find_first_not_of("0123456789abcdef-") != std::string::npos) {
        return std::nullopt;
    }
    return owner;
}

std::wstring wide(const std::string& path) { return win::system_path(path); }

// Lists the names in the folder, without their path and in no promised order. A folder that cannot
// be listed, for instance because it does not exist yet, gives an empty list and not an error.
std::vector<std::string> folder_entries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    win::UniqueFind find(::FindFirstFileExW(wide(folder + "\\*").c_str(), FindExInfoBasic, &found,
                                            FindExSearchNameMatch, nullptr, 0));
    if (!find.valid()) return names;
    do {
        const std::string name = win::from_wide(found.cFileName);
        if (name != "." && name != "..") names.push_back(name);
    } while (::FindNextFileW(find.get(), &found));
    return names;
}

std::string failure(std::string_view what, unsigned long error) {
    return std::string(what) + ": " + system_error_text(error);
}

// Wall-clock time, since newest_taken() compares times that different processes wrote into their
// copies.
std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Opens a lock file for this process alone; INVALID_HANDLE_VALUE with the error when another
// handle has it open (ERROR_SHARING_VIOLATION: its instance runs). `delete_on_close` makes
// it go with the handle, for the lock of an ended instance.
win::UniqueHandle open_lock(const std::string& path, bool delete_on_close) {
    // Share mode 0 is what makes the open file a lock. OPEN_ALWAYS creates a missing file, so an
    // ended instance that left copies but no lock file can still be locked before its copies are
    // renamed. DELETE access is asked for because FILE_FLAG_DELETE_ON_CLOSE requires it.
    return win::UniqueHandle(::CreateFileW(
        wide(path).c_str(), GENERIC_READ | GENERIC_WRITE | (delete_on_close ? DELETE : 0), 0,
        nullptr, OPEN_ALWAYS,
        FILE_ATTRIBUTE_NORMAL | (delete_on_close ? FILE_FLAG_DELETE_ON_CLOSE : 0), nullptr));
}

// Answers the whole file or nothing: a failed open, a short read or a size above 0x7fffffff bytes
// gives nullopt. An empty file gives an empty string, without a call to ReadFile.
std::optional<std::string> read_whole(const std::string& path) {
    win::UniqueHandle file(::CreateFileW(wide(path).c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return std::nullopt;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart > 0x7fffffff) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!bytes.empty() &&
        (!::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
         read != bytes.size())) {
        return std::nullopt;
    }
    return bytes;
}

// A copy: one JSON header line {"path", "time", "identity"}, then the document's bytes.
std::optional<RecoveryCopy> read_copy(const std::string& folder, const std::string& name) {
    const auto bytes = read_whole(folder + "\\" + name);
    if (!bytes) return std::nullopt;
    // The first newline ends the header, because JSON written on one line escapes newlines inside
    // its strings. Later newlines belong to the document.
    const auto newline = bytes->find('\n');
    if (newline == std::string::npos) return std::nullopt;
    // With exceptions turned off, a broken header parses to a discarded value, which is not an
    // object, so the check below turns it into nullopt.
    const auto header = nlohmann::json::parse(bytes->substr(0, newline), nullptr, false);
    if (!header.is_object() || !header.contains("path") || !header["path"].is_string() ||
        !header.contains("time") || !header["time"].is_number_integer()) {
        return std::nullopt;
    }
    RecoveryCopy copy;
    copy.id = name;
    copy.path = header["path"].get<std::string>();
    copy.time_ms = header["time"].get<std::int64_t>();
    // The identity is optional: null, which write() stores when there is none, and a missing key
    // both leave it at nullopt, while a bad path or time rejects the copy.
    if (const auto identity = header.find("identity");
        identity != header.end() && identity->is_string()) {
        copy.identity = identity->get<std::string>();
    }
    copy.content = bytes->substr(newline + 1);
    return copy;
}

// The header keeps the handle as void*, so it can declare the class without including windows.h.
HANDLE held(void* handle) { return static_cast<HANDLE>(handle); }

}  // namespace

RecoveryStore::RecoveryStore(std::string folder, std::string instance_id)
    : folder_(std::move(folder)), id_(std::move(instance_id)) {}

RecoveryStore::~RecoveryStore() {
    // The handle is null here when prepare() never got the lock or release_at_exit() has already
    // closed it.
    if (lock_handle_ != nullptr) ::CloseHandle(held(lock_handle_));
}

// Makes the folder and opens this instance's lock. Another instance checking whether we run
// may hold the file for a moment (and delete it as it closes it): then we try again.
Result<Nothing> RecoveryStore::prepare() {
    // The callers hold mutex_, so the lock is opened once and later calls return here at once.
    if (lock_handle_ != nullptr) return Nothing{};
    const int made = ::SHCreateDirectoryExW(nullptr, wide(folder_).c_str(), nullptr);
    // A folder that is already there counts as success, as it will on most starts.
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS && made != ERROR_FILE_EXISTS) {
        return fail(failure("Cannot create the recovery folder " + folder_,
                            static_cast<unsigned long>(made)));
    }
    const std::string lock_path = folder_ + "\\" + id_ + std::string(kLockSuffix);
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        auto lock = open_lock(lock_path, false);
        if (lock.valid()) {
            // The store closes it: at a clean exit, in its destructor, or the system does.
            lock_handle_ = lock.release();
            return Nothing{};
        }
        const DWORD error = ::GetLastError();
        // These two errors can pass: the file is open elsewhere, or it is being deleted as another
        // handle closes. Any other error is reported without a retry.
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) {
            return fail(failure("Cannot create the recovery lock " + lock_path, error));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fail("Cannot lock " + lock_path + ": another process keeps it open");
}

Result<Nothing> RecoveryStore::write(const std::string& path, const std::string& content) {
    // Held for the whole write, since every write of this instance uses the same temporary name
    // and commands may come from several threads.
    std::lock_guard guard(mutex_);
    // The lock must be held before a copy exists, otherwise another starting instance could take
    // this one for ended and move its copy away.
    if (auto ready = prepare(); !ready) return ready;
    const std::string temp = folder_ + "\\." + id_ + ".tmp";
    const std::string target = folder_ + "\\" + id_ + std::string(kCopySuffix);
    // An untitled document has no file, so no identity is looked up and the header stores null.
    const auto identity = path.empty() ? std::nullopt : file_identity(path);
    // The replace handler puts a substitute character for bytes that are not valid UTF-8, where
    // dump() would otherwise throw. Only the header goes through JSON; the content is written byte
    // for byte.
    const std::string header =
        nlohmann::json{{"path", path},
                       {"time", now_ms()},
                       {"identity", identity ? nlohmann::json(*identity) : nlohmann::json(nullptr)}}
            .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
        "\n";
    // Deletes the temporary file after a failure. The file is open without sharing, so each caller
    // closes it first or the deletion would fail. The error code is read before that, because
    // later calls may change it.
    const auto cannot = [&](unsigned long error) {
        ::DeleteFileW(wide(temp).c_str());
        return fail(failure("Cannot write the recovery copy", error));
    };
    {
        win::UniqueHandle file(::CreateFileW(wide(temp).c_str(), GENERIC_WRITE, 0, nullptr,
                                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) return fail(failure("Cannot write the recovery copy", ::GetLastError()));
        for (const std::string_view part : {std::string_view(header), std::string_view(content)}) {
            std::size_t done = 0;
            while (done < part.size()) {
                // WriteFile takes a 32-bit length, so large content goes out in pieces of at most
                // 16 MiB: 40 MiB is written as 16, 16 and 8. Adding the count actually written
                // also handles a short write.
                const DWORD chunk =
                    static_cast<DWORD>(std::min<std::size_t>(part.size() - done, 1 << 24));
                DWORD written = 0;
                if (!::WriteFile(file.get(), part.data() + done, chunk, &written, nullptr) ||
                    written == 0) {
                    const DWORD error = ::GetLastError();
                    file.close();
                    return cannot(error != 0 ? error : ERROR_WRITE_FAULT);
                }
                done += written;
            }
        }
        // The bytes are flushed before the rename, so that the final name does not come to stand
        // for content that has not reached the disk.
        if (!::FlushFileBuffers(file.get())) {
            const DWORD error = ::GetLastError();
            file.close();
            return cannot(error);
        }
        if (!file.close()) return cannot(::GetLastError());
    }
    // The rename stays within one folder and replaces the previous copy, which is untouched until
    // this point: a failure in any earlier step leaves it readable.
    if (!::MoveFileExW(wide(temp).c_str(), wide(target).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return cannot(::GetLastError());
    }
    return Nothing{};
}

Result<Nothing> RecoveryStore::remove() {
    std::lock_guard guard(mutex_);
    const std::string target = folder_ + "\\" + id_ + std::string(kCopySuffix);
    // A missing file or folder counts as removed. This method does not call prepare(), so the
    // folder may not exist yet.
    if (!::DeleteFileW(wide(target).c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND &&
        ::GetLastError() != ERROR_PATH_NOT_FOUND) {
        return fail(failure("Cannot remove the recovery copy", ::GetLastError()));
    }
    return Nothing{};
}

// Takes over the copies of `owner` when its lock can be opened: the owner has ended. Holding
// that lock while renaming keeps two starting instances from taking the same copy; it is
// deleted as it is closed.
void RecoveryStore::take_over(const std::string& owner) {
    const std::string lock_path = folder_ + "\\" + owner + std::string(kLockSuffix);
    const auto lock = open_lock(lock_path, true);
    if (!lock.valid()) return;  // still running
    // The folder is listed again now that the lock is held, because another instance may have
    // moved these copies since take() made its list.
    for (const auto& name : folder_entries(folder_)) {
        // Copies the owner had itself taken over match too: "12-34~1.recovery" belongs to "12-34",
        // so a copy passes on through several ended instances.
        if (owner_of(name) != owner || !ends_with(name, kCopySuffix)) continue;
        // The counter rises for each copy and is not reset, so names stay distinct within this
        // instance: the first is "<id>~1.recovery". A copy whose rename fails keeps its old name,
        // under which a later take() can find it again.
        const std::string taken =
            id_ + "~" + std::to_string(++taken_count_) + std::string(kCopySuffix);
        ::MoveFileExW(wide(folder_ + "\\" + name).c_str(), wide(folder_ + "\\" + taken).c_str(),
                      MOVEFILE_WRITE_THROUGH);
    }
    ::DeleteFileW(wide(folder_ + "\\." + owner + ".tmp").c_str());
}

// Looks at the files on disk, so it also finds copies taken over by earlier calls of take() and
// not yet discarded. Unreadable copies are skipped but left in place; with equal times the one
// listed first wins.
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
    // An own copy is answered before any other instance is looked at. Once it is discarded or
    // removed, the next call goes on to the copies of ended instances.
    if (auto own = read_copy(folder_, id_ + std::string(kCopySuffix))) {
        own->own = true;
        return std::optional<RecoveryCopy>(std::move(own));
    }
    // A set, because one owner can appear several times: a lock and three copies still lead to a
    // single take_over().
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
    // Accepts only "<id>~<digits>.recovery" or the own copy's name. The id comes from the page and
    // is joined to the folder path, so the digits rule also keeps out separators. The size test
    // demands at least one digit and keeps the length passed to substr from wrapping.
    const bool taken = id.rfind(prefix, 0) == 0 && ends_with(id, kCopySuffix) &&
                       id.size() > prefix.size() + kCopySuffix.size() &&
                       id.substr(prefix.size(), id.size() - prefix.size() - kCopySuffix.size())
                               .find_first_not_of("0123456789") == std::string::npos;
    if (!taken && id != id_ + std::string(kCopySuffix)) {
        return fail("Not a recovery copy of this instance: " + id);
    }
    if (!::DeleteFileW(wide(folder_ + "\\" + id).c_str()) &&
        ::GetLastError() != ERROR_FILE_NOT_FOUND) {
        return fail(failure("Cannot remove the recovery copy", ::GetLastError()));
    }
    return Nothing{};
}

void RecoveryStore::release_at_exit() {
    std::lock_guard guard(mutex_);
    // Without the lock no write() has succeeded, so there is no own copy to delete.
    if (lock_handle_ == nullptr) return;
    ::DeleteFileW(wide(folder_ + "\\" + id_ + std::string(kCopySuffix)).c_str());
    const auto names = folder_entries(folder_);
    // When taken copies remain, the lock file stays beside them, but closed, so the next instance
    // can open it and take them over.
    const bool holds_taken = std::any_of(names.begin(), names.end(), [&](const auto& name) {
        return name.rfind(id_ + "~", 0) == 0 && ends_with(name, kCopySuffix);
    });
    ::CloseHandle(held(std::exchange(lock_handle_, nullptr)));
    // The handle has to be closed before this, since a file open without sharing cannot be
    // deleted.
    if (!holds_taken) ::DeleteFileW(wide(folder_ + "\\" + id_ + std::string(kLockSuffix)).c_str());
}

// An empty result means the system did not name the folder; process_store() turns that into an
// error.
std::string recovery_folder() {
    PWSTR local = nullptr;
    std::string folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local))) {
        folder = win::from_wide(local) + "\\veltrin\\recovery";
    }
    ::CoTaskMemFree(local);
    return folder;
}

// The creation time tells apart two processes that were given the same pid one after the other.
// The result holds only digits and a dash, which owner_of() needs to recognise it.
std::string this_instance_id() {
    FILETIME created{}, exited{}, kernel{}, user{};
    unsigned long long start = 0;
    if (::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        // Joins the two 32-bit halves: high 1 and low 5 give 4294967301.
        start =
            (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    }
    return std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(start);
}

namespace {

std::mutex process_store_mutex;
std::unique_ptr<RecoveryStore> process_store_instance;

// The mutex covers only the creation; the store guards its own methods. A failure is not
// remembered, so the next command tries again. The pointer stays valid after the unlock because
// the store is not replaced or reset once made.
Result<RecoveryStore*> process_store() {
    std::lock_guard guard(process_store_mutex);
    if (!process_store_instance) {
        const std::string folder = recovery_folder();
        if (folder.empty()) return fail("the local application data folder is unknown");
        process_store_instance = std::make_unique<RecoveryStore>(folder, this_instance_id());
    }
    return process_store_instance.get();
}

}  // namespace

Result<Nothing> write_recovery(const std::string& path, const std::string& content) {
    auto store = process_store();
    if (!store) return fail(store.error());
    return store.value()->write(path, content);
}

Result<Nothing> remove_recovery() {
    auto store = process_store();
    if (!store) return fail(store.error());
    return store.value()->remove();
}

nlohmann::json recovery_copy_json(const RecoveryCopy& copy) {
    return {{"id", copy.id},
            {"path", copy.path.empty() ? nlohmann::json(nullptr) : nlohmann::json(copy.path)},
            {"time", copy.time_ms},
            {"identity", copy.identity ? nlohmann::json(*copy.identity) : nlohmann::json(nullptr)},
            {"content", copy.content},
            {"own", copy.own}};
}

Result<nlohmann::json> take_recovery() {
    auto store = process_store();
    if (!store) return fail(store.error());
    auto taken = store.value()->take();
    if (!taken) return fail(taken.error());
    const auto& copy = taken.value();
    // A JSON null tells the page that there is nothing to restore, which is a success and not an
    // error.
    return copy ? recovery_copy_json(*copy) : nlohmann::json(nullptr);
}

Result<Nothing> discard_recovery(const std::string& id) {
    auto store = process_store();
    if (!store) return fail(store.error());
    return store.value()->discard(id);
}

void release_recovery_at_exit() {
    // Reads the instance directly, since process_store() would create a store just to release it.
    // The order is this mutex, then the store's own; the commands let go of this one before they
    // call the store, so the two cannot block each other.
    std::lock_guard guard(process_store_mutex);
    if (process_store_instance) process_store_instance->release_at_exit();
}

}  // namespace veltrin
