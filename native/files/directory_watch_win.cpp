// ReadDirectoryChangesW on the folder's handle, in overlapped mode, on a thread that waits
// for either a batch of changes or the stop event.

#include <windows.h>

#include <thread>

#include "native/files/directory_watch.hpp"
#include "native/files/system_error.hpp"
#include "native/files/wide_win.hpp"

namespace veltrin {
namespace {

// One request is outstanding at a time, and the system writes its result into this object's buffer
// and OVERLAPPED. The object must therefore neither move nor go away while a request is pending.
// After begin() only the watch's thread touches the request and calls the callback; the destroying
// thread only sets the stop event and joins.
class WindowsDirectoryWatch final : public DirectoryWatch {
public:
    WindowsDirectoryWatch(win::UniqueHandle folder, win::UniqueHandle stop, win::UniqueHandle ready,
                          DWORD filter, OnChange on_change)
        : folder_(std::move(folder)),
          stop_(std::move(stop)),
          ready_(std::move(ready)),
          filter_(filter),
          on_change_(std::move(on_change)) {}
    ~WindowsDirectoryWatch() override {
        ::SetEvent(stop_.get());
        // There is no thread to join when begin() failed. The callback must not destroy the watch,
        // because the thread would then be joining itself.
        if (thread_.joinable()) thread_.join();
    }
    WindowsDirectoryWatch(const WindowsDirectoryWatch&) = delete;
    WindowsDirectoryWatch& operator=(const WindowsDirectoryWatch&) = delete;

    // Asks for the first batch before answering, so that no change after start() is missed.
    Result<Nothing> begin() {
        // Asked on the caller's thread, so a folder that cannot be watched fails start() itself
        // rather than the thread later.
        if (!ask()) return fail(system_error_text(::GetLastError()));
        thread_ = std::thread([this] { run(); });
        return Nothing{};
    }

private:
    // Queues one request and returns at once; true means only that it was accepted, and ready_ is
    // set when it completes. Subfolders' contents are not covered, as the FALSE argument says.
    bool ask() {
        overlapped_ = OVERLAPPED{};
        overlapped_.hEvent = ready_.get();
        ::ResetEvent(ready_.get());
        return ::ReadDirectoryChangesW(folder_.get(), buffer_, sizeof buffer_, FALSE, filter_,
                                       nullptr, &overlapped_, nullptr) != 0;
    }

    void run() {
        // The stop event comes first because the wait answers the lowest signalled index, so
        // stopping wins over a batch that is ready at the same moment.
        const HANDLE waits[] = {stop_.get(), ready_.get()};
        for (;;) {
            if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) break;
            DWORD size = 0;
            if (!::GetOverlappedResult(folder_.get(), &overlapped_, &size, FALSE)) {
                // The folder went away or cannot be read any more: say so once and stop.
                on_change_({});
                return;
            }
            std::vector<std::string> names;
            if (size == 0) {
                // More changes than the buffer holds: the names are lost.
            } else {
                const auto* bytes = reinterpret_cast<const unsigned char*>(buffer_);
                for (DWORD offset = 0;;) {
                    const auto* entry =
                        reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(bytes + offset);
                    // The name is not terminated and its length is in bytes: "a.md" has a length
                    // of 8, which makes 4 characters.
                    names.push_back(win::from_wide(std::wstring_view(
                        entry->FileName, entry->FileNameLength / sizeof(wchar_t))));
                    // Offsets count from the current entry, not from the buffer's start, and 0
                    // marks the last one.
                    if (entry->NextEntryOffset == 0) break;
                    offset += entry->NextEntryOffset;
                }
            }
            // The names are already copied out, so the buffer may be reused. Asking before the
            // callback keeps a request pending however long the callback takes, and this batch is
            // delivered even if asking fails.
            const bool asked = ask();
            on_change_(names);
            if (!asked) return;
        }
        ::CancelIoEx(folder_.get(), &overlapped_);
        // Cancelling only requests the end. This waits until the system has let go of the buffer
        // and the OVERLAPPED, which are destroyed soon after.
        DWORD ignored = 0;
        ::GetOverlappedResult(folder_.get(), &overlapped_, &ignored, TRUE);
    }

    win::UniqueHandle folder_;
    win::UniqueHandle stop_;
    win::UniqueHandle ready_;
    DWORD filter_;
    OnChange on_change_;
    OVERLAPPED overlapped_{};
    // The call requires a DWORD-aligned buffer, and 64 KB is the most it accepts for a folder on a
    // network share.
    alignas(DWORD) unsigned char buffer_[64 * 1024];
    std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<DirectoryWatch>> DirectoryWatch::start(const std::string& folder,
                                                              Scope scope, OnChange on_change) {
    if (folder.find('\0') != std::string::npos) return fail(std::string(win::kNulInString));
    // Sharing everything lets other programs go on writing, renaming and deleting here. Backup
    // semantics are what allow a folder to be opened at all, and overlapped mode keeps the read
    // from blocking, so that the thread can also wait for the stop event.
    win::UniqueHandle handle(
        ::CreateFileW(win::system_path(folder).c_str(), FILE_LIST_DIRECTORY,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
    if (!handle.valid()) return fail(system_error_text(::GetLastError()));
    win::UniqueHandle stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // Both events are manual-reset: ask() clears this one before each request, and the stop event
    // stays set once signalled.
    win::UniqueHandle ready(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stop.valid() || !ready.valid()) return fail(system_error_text(::GetLastError()));
    DWORD filter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;
    if (scope == Scope::entries_and_content) {
        filter |= FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;
    }
    auto watch = std::make_unique<WindowsDirectoryWatch>(
        std::move(handle), std::move(stop), std::move(ready), filter, std::move(on_change));
    if (auto begun = watch->begin(); !begun) return fail(begun.error());
    return std::unique_ptr<DirectoryWatch>(std::move(watch));
}

}  // namespace veltrin
