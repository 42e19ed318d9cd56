#pragma once

// Recovery copies of an unsaved document: while the page holds unsaved changes it hands its
// Markdown over every few seconds, and the copy is kept on disk until the document is saved,
// discarded or replaced, or the program ends cleanly. A copy left behind by a process that
// ended otherwise is offered at the next start.
//
// Every running instance has an id (pid, start time and boot id) and holds an exclusive
// flock on "<id>.lock" in the recovery folder for its whole life (on Windows: the file open
// without sharing, so nobody else can open it while the instance runs). Its own copy is
// "<id>.recovery"; copies it took over from ended instances are "<id>~<n>.recovery". An
// instance is still running exactly when its lock is held, so the copies of instances in
// other sessions are never taken, and a process killed with SIGKILL releases its lock.

#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "native/result.hpp"

namespace veltrin {

struct RecoveryCopy {
    std::string id;            // the file name in the recovery folder; the handle for discard()
    std::string path;          // the document's path; empty for an untitled document
    std::int64_t time_ms = 0;  // when the copy was written, milliseconds since the epoch
    // The document's file (file_identity) when the copy was written; nullopt when untitled or
    // no file was there. A save over the file after a restore asks when it differs by then.
    std::optional<std::string> identity;
    std::string content;
    bool own = false;  // this instance's own copy: its page was started again
};

class RecoveryStore {
public:
    RecoveryStore(std::string folder, std::string instance_id);
    ~RecoveryStore();
    RecoveryStore(const RecoveryStore&) = delete;
    RecoveryStore& operator=(const RecoveryStore&) = delete;

    // Replaces this instance's copy atomically (temporary file, fsync, rename), mode 0600,
    // with the identity of the file at `path` as it is now.
    Result<Nothing> write(const std::string& path, const std::string& content);
    // Removes this instance's copy; nothing to remove is not an error.
    Result<Nothing> remove();
    // This instance's own copy when there is one (its page ended and was started again);
    // otherwise takes over the copies of every ended instance and answers the newest copy
    // taken over so far, or nullopt.
    Result<std::optional<RecoveryCopy>> take();
    // Removes a copy answered by take(); any other name is refused.
    Result<Nothing> discard(const std::string& id);
    // At a clean exit: removes this instance's own copy, and its lock when it holds no
    // copies taken over from others (those stay for the next start).
    void release_at_exit();

    [[nodiscard]] const std::string& folder() const { return folder_; }
    [[nodiscard]] const std::string& instance_id() const { return id_; }

private:
    Result<Nothing> prepare();
    void take_over(const std::string& owner);
    std::optional<RecoveryCopy> newest_taken();

    std::string folder_;
    std::string id_;
#ifdef _WIN32
    void* lock_handle_ = nullptr;  // the lock file's HANDLE, open without sharing
#else
    int lock_fd_ = -1;
#endif
    int taken_count_ = 0;
    std::mutex mutex_;
};

// $XDG_STATE_HOME/veltrin/recovery, or ~/.local/state/veltrin/recovery when XDG_STATE_HOME
// is unset or not absolute; on Windows %LOCALAPPDATA%\veltrin\recovery.
std::string recovery_folder();

// "<pid>-<start time in clock ticks>-<first 8 characters of the boot id>"; on Windows
// "<pid>-<the process's creation time in 100 ns steps>".
std::string this_instance_id();

// The page's recovery commands, on the store of this process (made on first use).
Result<Nothing> write_recovery(const std::string& path, const std::string& content);
Result<Nothing> remove_recovery();
Result<nlohmann::json> take_recovery();
Result<Nothing> discard_recovery(const std::string& id);
// Called once the program ends cleanly; does nothing when no command ever used the store.
void release_recovery_at_exit();

// The answer of take_recovery for a copy: {id, path (null when untitled), time, identity
// (null when none), content, own}.
nlohmann::json recovery_copy_json(const RecoveryCopy& copy);

}  // namespace veltrin
