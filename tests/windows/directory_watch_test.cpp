// The folder watch the Windows shell's file and folder watches are built on, against changes
// made through the system's own calls: new files, writes, a save by rename, removal.

#include "native/files/directory_watch.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include "tests/windows/win_temp.hpp"

namespace veltrin {
namespace {

using test::TempFolder;
using test::write_bytes;

// Collects the names the watch reports; waits for one of them.
class Seen {
public:
    // The callback keeps a pointer to this object, so a Seen must outlive the watch that calls it.
    // The tests declare it before the watch, which destroys it afterwards.
    DirectoryWatch::OnChange recorder() {
        return [this](const std::vector<std::string>& names) {
            const std::lock_guard lock(mutex_);
            // An empty list names no entry, so it is noted as lost changes, and from then on
            // wait_for succeeds for every name; forget does not reset this.
            if (names.empty()) lost_ = true;
            names_.insert(names.begin(), names.end());
            changed_.notify_all();
        };
    }
    // The condition is tested before sleeping, so a name reported before the call counts too.
    // After five seconds without it the answer is false.
    bool wait_for(const std::string& name) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5),
                                 [&] { return names_.contains(name) || lost_; });
    }
    // Answers at once, so a false means something only after waiting for a later change.
    bool saw(const std::string& name) {
        const std::lock_guard lock(mutex_);
        return names_.contains(name);
    }
    // Needed between steps that wait for the same name, or the report of an earlier step would
    // satisfy the next wait.
    void forget() {
        const std::lock_guard lock(mutex_);
        names_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> names_;
    bool lost_ = false;
};

TEST(WindowsDirectoryWatch, ReportsEntriesAndContentByName) {
    TempFolder folder;
    Seen seen;
    auto watch = DirectoryWatch::start(folder.path(), DirectoryWatch::Scope::entries_and_content,
                                       seen.recorder());
    ASSERT_TRUE(watch.ok()) << watch.error();

    write_bytes(folder / "note.md", "first\n");
    EXPECT_TRUE(seen.wait_for("note.md"));
    seen.forget();

    // A save as editors make it: a temporary file renamed over the document.
    write_bytes(folder / ".note.md.tmp", "second\n");
    // The target exists already, so the move fails without MOVEFILE_REPLACE_EXISTING. The wait
    // that follows is for the document's name, not the temporary one.
    ASSERT_TRUE(::MoveFileExW(win::to_wide(folder / ".note.md.tmp").c_str(),
                              win::to_wide(folder / "note.md").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_TRUE(seen.wait_for("note.md"));
    seen.forget();

    write_bytes(folder / "note.md", "third, written in place\n");
    EXPECT_TRUE(seen.wait_for("note.md"));
    seen.forget();

    ASSERT_TRUE(::DeleteFileW(win::to_wide(folder / "note.md").c_str()));
    EXPECT_TRUE(seen.wait_for("note.md"));
}

TEST(WindowsDirectoryWatch, EntriesOnlyLeaveContentAlone) {
    TempFolder folder;
    // Written before the watch starts, so that creating the file is not itself among the changes
    // reported.
    write_bytes(folder / "kept.md", "text\n");
    Seen seen;
    auto watch =
        DirectoryWatch::start(folder.path(), DirectoryWatch::Scope::entries, seen.recorder());
    ASSERT_TRUE(watch.ok()) << watch.error();
    write_bytes(folder / "kept.md", "changed text\n");
    // Made after the write to kept.md, so that waiting for sub gives a report of that write time
    // to arrive before its absence is checked.
    ASSERT_TRUE(::CreateDirectoryW(win::to_wide(folder / "sub").c_str(), nullptr));
    EXPECT_TRUE(seen.wait_for("sub"));
    EXPECT_FALSE(seen.saw("kept.md"));
}

TEST(WindowsDirectoryWatch, AFolderThatIsNotThereIsAnError) {
    TempFolder folder;
    // No callback is needed, as the start is expected to fail and leave nothing to report.
    const auto watch =
        DirectoryWatch::start(folder / "missing", DirectoryWatch::Scope::entries, nullptr);
    ASSERT_FALSE(watch.ok());
    EXPECT_EQ(watch.error(), test::os_text(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace veltrin
