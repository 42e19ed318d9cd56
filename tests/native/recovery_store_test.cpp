/*
 * Runs recovery stores against a real temporary folder and checks what becomes of a written copy
 * when its instance keeps running, exits cleanly, is destroyed or is killed. Several stores in one
 * process share the folder and stand for separate instances, told apart by the id given to the
 * constructor. The usual path is write() by one store, the end of that store, take() by another,
 * then discard() with the id that take() returned. The first store has to end before take(), since
 * a running instance's copy is withheld. Destroying a store without release_at_exit() plays the
 * part of a crash.
 */
#include "native/recovery/recovery_store.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "native/files/file_identity.hpp"

namespace veltrin {
namespace {

namespace fs = std::filesystem;

// A fresh state folder under the system's temp folder, removed with everything in it.
class RecoveryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so it needs a writable string, and the
        // pattern holds the real folder name afterwards.
        std::string pattern = (fs::temp_directory_path() / "veltrin-recovery-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // Only the path is set here; the folder does not exist yet, so a store's write has to work
        // without it.
        folder_ = root_ + "/veltrin/recovery";
    }
    // GoogleTest runs this even when SetUp fails. The error_code overload keeps a failed removal
    // from throwing, and an empty root_ removes nothing.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // The mask drops the file type bits and keeps the permission bits, so a private folder's
    // 040700 becomes 0700. EXPECT is used because ASSERT cannot return from a function with a
    // result; after a failed stat the zeroed struct gives 0.
    [[nodiscard]] mode_t mode_of(const std::string& path) const {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }

    std::string root_;
    std::string folder_;
};

// Binary mode keeps "\r\n" as two bytes where a platform would translate it. A file that cannot be
// opened reads as an empty string.
std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(RecoveryStoreTest, AWrittenCopyIsPrivateAndHoldsPathTimeAndText) {
    RecoveryStore store(folder_, "100-1-aa");
    // Taken before the first write and in milliseconds, like time_ms, so it is a lower bound for
    // the stored time.
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    ASSERT_TRUE(store.write("/notes/a.md", "# A\n\ntext\n").ok());
    // The second write replaces the first; the checks below expect the newer text and its mixed
    // line endings unchanged.
    ASSERT_TRUE(store.write("/notes/a.md", "# A\n\nnewer text\r\n").ok());

    EXPECT_EQ(mode_of(folder_), 0700u);
    EXPECT_EQ(mode_of(folder_ + "/100-1-aa.recovery"), 0600u);
    const auto bytes = read_bytes(folder_ + "/100-1-aa.recovery");
    EXPECT_NE(bytes.find("\"path\":\"/notes/a.md\""), std::string::npos) << bytes;
    // The leading newline in the expected ending shows that the text starts on its own line, after
    // the part that holds the path.
    EXPECT_TRUE(bytes.ends_with("\n# A\n\nnewer text\r\n")) << bytes;
    // No temporary file stays behind.
    for (const auto& entry : fs::directory_iterator(folder_)) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }

    // The same instance started its page again: its own copy comes back, marked as its own.
    const auto taken = store.take();
    ASSERT_TRUE(taken.ok()) << taken.error();
    ASSERT_TRUE(taken.value().has_value());
    const auto& copy = *taken.value();
    EXPECT_TRUE(copy.own);
    EXPECT_EQ(copy.path, "/notes/a.md");
    EXPECT_EQ(copy.content, "# A\n\nnewer text\r\n");
    EXPECT_GE(copy.time_ms, before);

    ASSERT_TRUE(store.remove().ok());
    EXPECT_FALSE(fs::exists(folder_ + "/100-1-aa.recovery"));
    EXPECT_TRUE(store.remove().ok()) << "removing nothing is not an error";
    const auto none = store.take();
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none.value().has_value());
}

// The folder starts open to everyone, so the store has to tighten existing permissions and not
// just choose them on creation.
TEST_F(RecoveryStoreTest, AnExistingOpenFolderIsMadePrivate) {
    fs::create_directories(folder_);
    fs::permissions(folder_, fs::perms::all);
    RecoveryStore store(folder_, "100-1-aa");
    ASSERT_TRUE(store.write("", "text").ok());
    EXPECT_EQ(mode_of(folder_), 0700u);
}

TEST_F(RecoveryStoreTest, CopiesOfARunningInstanceAreNeverTaken) {
    // Held by pointer so that the test can end this instance midway while the others live on.
    auto other = std::make_unique<RecoveryStore>(folder_, "200-2-bb");
    ASSERT_TRUE(other->write("/notes/b.md", "theirs").ok());

    RecoveryStore mine(folder_, "100-1-aa");
    const auto while_running = mine.take();
    ASSERT_TRUE(while_running.ok()) << while_running.error();
    EXPECT_FALSE(while_running.value().has_value());
    EXPECT_TRUE(fs::exists(folder_ + "/200-2-bb.recovery"));

    // The other instance ends without a clean exit: its lock goes with it.
    other.reset();
    const auto after_end = mine.take();
    ASSERT_TRUE(after_end.ok()) << after_end.error();
    ASSERT_TRUE(after_end.value().has_value());
    // Copied out because its id is needed later for discard(). Taking the copy also removed both
    // files under the old instance's name, as the next checks show.
    const auto copy = *after_end.value();
    EXPECT_FALSE(copy.own);
    EXPECT_EQ(copy.path, "/notes/b.md");
    EXPECT_EQ(copy.content, "theirs");
    EXPECT_FALSE(fs::exists(folder_ + "/200-2-bb.recovery"));
    EXPECT_FALSE(fs::exists(folder_ + "/200-2-bb.lock"));

    // A third instance starting meanwhile does not see a copy that is already taken.
    RecoveryStore third(folder_, "300-3-cc");
    const auto for_third = third.take();
    ASSERT_TRUE(for_third.ok());
    EXPECT_FALSE(for_third.value().has_value());

    ASSERT_TRUE(mine.discard(copy.id).ok());
    const auto after_discard = mine.take();
    ASSERT_TRUE(after_discard.ok());
    EXPECT_FALSE(after_discard.value().has_value());
}

TEST_F(RecoveryStoreTest, ACopyOfAKilledProcessIsOfferedNewestFirst) {
    // A real process is needed, because a store destroyed in this one would still run its
    // destructor. The child kills itself inside the branch and so does not go on into the rest of
    // the test.
    const auto write_in_child = [&](const char* id, const char* text) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RecoveryStore store(folder_, id);
            const bool written = store.write("", text).ok();
            // Ends like a kill -9: no destructor, no clean exit.
            ::kill(::getpid(), written ? SIGKILL : SIGTERM);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The signal doubles as the child's report: SIGKILL means the copy was written, SIGTERM
        // that the write failed. Having waited for the child, the test knows it has ended before
        // take() looks at its copy.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    };
    write_in_child("400-4-dd", "older");
    // Copies are stamped in milliseconds, so the pause gives the two different times and a
    // definite order.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    write_in_child("500-5-ee", "newer");

    RecoveryStore mine(folder_, "100-1-aa");
    const auto first = mine.take();
    ASSERT_TRUE(first.ok() && first.value().has_value());
    EXPECT_EQ(first.value()->content, "newer");
    EXPECT_EQ(first.value()->path, "");
    // Discarding the newer copy answers its offer, and the next take() moves on to the older one.
    ASSERT_TRUE(mine.discard(first.value()->id).ok());
    const auto second = mine.take();
    ASSERT_TRUE(second.ok() && second.value().has_value());
    EXPECT_EQ(second.value()->content, "older");
}

TEST_F(RecoveryStoreTest, CopiesTakenButNotAnsweredStayForTheNextStart) {
    {
        RecoveryStore crashed(folder_, "200-2-bb");
        ASSERT_TRUE(crashed.write("/a.md", "kept").ok());
    }
    {
        RecoveryStore first_start(folder_, "100-1-aa");
        // The copy changes hands here but is not discarded, so it still has to outlive this second
        // instance.
        ASSERT_TRUE(first_start.take().value().has_value());
        first_start.release_at_exit();  // a clean exit without answering the offer
    }
    RecoveryStore next_start(folder_, "300-3-cc");
    const auto again = next_start.take();
    ASSERT_TRUE(again.ok() && again.value().has_value());
    EXPECT_EQ(again.value()->content, "kept");
}

// The identity kept is the file's at the time of the copy, so a later change by another
// program can be told apart after a restore; an untitled copy and a missing file have none.
TEST_F(RecoveryStoreTest, ACopyKeepsItsFilesIdentityAsItWasThen) {
    const std::string file = root_ + "/doc.md";
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // its identity is read.
    std::ofstream(file) << "on disk\n";
    const auto then = file_identity(file);
    ASSERT_TRUE(then.has_value());
    {
        RecoveryStore crashed(folder_, "200-2-bb");
        ASSERT_TRUE(crashed.write(file, "mine").ok());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ofstream(file) << "changed by another program\n";
    // Guards the test itself: if the identity had not changed, the comparison below could not tell
    // the stored one from the current one.
    ASSERT_NE(file_identity(file), then);

    RecoveryStore mine(folder_, "100-1-aa");
    const auto taken = mine.take();
    ASSERT_TRUE(taken.ok() && taken.value().has_value());
    EXPECT_EQ(taken.value()->identity, then);
    EXPECT_EQ(recovery_copy_json(*taken.value())["identity"], *then);

    // Each write replaces the instance's own copy, and take() returns that one even though the
    // copy taken above has not been discarded.
    for (const std::string& path : {std::string(), root_ + "/missing.md"}) {
        ASSERT_TRUE(mine.write(path, "text").ok());
        const auto own = mine.take();
        ASSERT_TRUE(own.ok() && own.value().has_value());
        EXPECT_FALSE(own.value()->identity.has_value()) << path;
        EXPECT_TRUE(recovery_copy_json(*own.value())["identity"].is_null()) << path;
    }
}

TEST_F(RecoveryStoreTest, ACleanExitRemovesTheOwnCopyAndLock) {
    RecoveryStore store(folder_, "100-1-aa");
    ASSERT_TRUE(store.write("/a.md", "text").ok());
    store.release_at_exit();
    // An empty folder covers the copy, the lock and anything else the store might have left.
    EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(RecoveryStoreTest, DiscardRefusesNamesThatAreNotTakenCopies) {
    RecoveryStore other(folder_, "200-2-bb");
    ASSERT_TRUE(other.write("", "theirs").ok());
    RecoveryStore mine(folder_, "100-1-aa");
    // This store has taken nothing, so no id is valid. The list mixes a running instance's copy,
    // paths leading elsewhere, a lock and near misses that begin with the store's own id.
    for (const std::string id :
         {"200-2-bb.recovery", "../200-2-bb.recovery", "100-1-aa~1.recovery/../x",
          "100-1-aa~.recovery", "100-1-aa.lock", "", "/etc/passwd"}) {
        EXPECT_FALSE(mine.discard(id).ok()) << id;
    }
    EXPECT_TRUE(fs::exists(folder_ + "/200-2-bb.recovery"));
}

TEST_F(RecoveryStoreTest, TheFolderFollowsXdgStateHome) {
    const char* saved_state = std::getenv("XDG_STATE_HOME");
    // Copied into a string because setenv may invalidate the text that getenv points to. The
    // pointer itself is later compared with null, which tells an unset variable from an empty one.
    const std::string saved = saved_state != nullptr ? saved_state : "";
    ::setenv("XDG_STATE_HOME", "/tmp/state-here", 1);
    EXPECT_EQ(recovery_folder(), "/tmp/state-here/veltrin/recovery");
    ::setenv("XDG_STATE_HOME", "relative/ignored", 1);
    // A relative value is ignored and the folder falls back to one under HOME, which must be set
    // for this test to run.
    EXPECT_EQ(recovery_folder(),
              std::string(std::getenv("HOME")) + "/.local/state/veltrin/recovery");
    if (saved_state != nullptr) {
        ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_STATE_HOME");
    }
}

TEST(RecoveryInstanceId, NamesThisProcessUniquely) {
    const auto id = this_instance_id();
    EXPECT_TRUE(id.starts_with(std::to_string(::getpid()) + "-")) << id;
    // Together with the two hyphens counted below, this fixes the shape as three parts of digits
    // or lowercase hex letters, starting with the process id, like the "100-1-aa" used above.
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos) << id;
    EXPECT_EQ(std::count(id.begin(), id.end(), '-'), 2) << id;
}

}  // namespace
}  // namespace veltrin
