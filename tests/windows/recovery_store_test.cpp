// The recovery store's Windows form: the cases of the Linux table, with the lock held by
// another process (tests/windows/recovery_holder.cpp) that is killed as a crash would end it.

#include "native/recovery/recovery_store.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>

#include "native/files/file_identity.hpp"
#include "native/files/wide_win.hpp"
#include "tests/windows/win_temp.hpp"

namespace veltrin {
namespace {

using test::exists;
using test::read_bytes;
using test::TempFolder;
using test::write_bytes;

// Another process holding instance `id`'s lock with a copy of `text` in `folder`; killed by
// kill() or at the end of the test.
class Holder {
public:
    // Starts the holder program that lies beside the test executable and returns only once it has
    // said "ready". By then its copy is written, so a test can rely on the file without polling.
    Holder(const std::string& mode, const std::string& folder, const std::string& id,
           const std::string& text) {
        wchar_t own[MAX_PATH] = {};
        ::GetModuleFileNameW(nullptr, own, MAX_PATH);
        std::wstring program = own;
        // Keeps everything up to and including the last backslash: `C:\build\tests.exe` gives
        // `C:\build\`, to which the holder's name is added.
        program = program.substr(0, program.find_last_of(L'\\') + 1) + L"recovery-holder.exe";
        // Both pipe ends start out inheritable, as the child needs the write end for its output.
        // The read end is then taken out of inheritance so that it stays with this process.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE read_end = nullptr, write_end = nullptr;
        ::CreatePipe(&read_end, &write_end, &inherit, 0);
        ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
        read_end_.reset(read_end);
        win::UniqueHandle writer(write_end);
        // Only the program and the folder are quoted. Mode, id and text must therefore be single
        // words without spaces, and the folder must not end in a backslash, which would escape its
        // closing quote.
        std::wstring line = L"\"" + program + L"\" " + win::to_wide(mode) + L" \"" +
                            win::to_wide(folder) + L"\" " + win::to_wide(id) + L" " +
                            win::to_wide(text);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = writer.get();
        PROCESS_INFORMATION started{};
        // CreateProcessW may write into the command line, so it gets the string's own buffer.
        // Inheritance has to be on for the child to receive the pipe as its standard output.
        if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                              nullptr, &startup, &started)) {
            // The fatal ASSERT macros cannot be used in a constructor. The failure is recorded
            // instead, and process_ stays invalid, which kill() accepts.
            ADD_FAILURE() << "cannot start the holder";
            return;
        }
        ::CloseHandle(started.hThread);
        process_.reset(started.hProcess);
        // This process must give up its own write end before reading. Otherwise a child that died
        // without a word would leave the pipe with a writer, and ReadFile would wait forever.
        writer.close();
        char ready[6] = {};
        DWORD got = 0;
        ::ReadFile(read_end_.get(), ready, 5, &got, nullptr);
        // If the child ended early, got is 0 and the comparison fails on an empty string.
        EXPECT_EQ(std::string(ready, got), "ready");
    }
    ~Holder() { kill(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    // Runs once by hand and again from the destructor, so the handle is closed at the end and a
    // second call returns at once. The wait matters: TerminateProcess only asks for the end, and
    // the lock is free only when the process is really gone.
    void kill() {
        if (!process_.valid()) return;
        ::TerminateProcess(process_.get(), 9);
        ::WaitForSingleObject(process_.get(), 10000);
        process_.close();
    }

private:
    win::UniqueHandle process_;
    win::UniqueHandle read_end_;
};

class WindowsRecovery : public testing::Test {
protected:
    // Nothing in the tests creates this folder, so the first write has to make both levels.
    std::string folder() const { return root_ / "veltrin\\recovery"; }
    TempFolder root_;
};

TEST_F(WindowsRecovery, AWrittenCopyHoldsPathTimeAndTextAndComesBackAsOwn) {
    RecoveryStore store(folder(), "100-1");
    ASSERT_TRUE(store.write("C:\\notes\\a.md", "# A\n\ntext\n").ok());
    ASSERT_TRUE(store.write("C:\\notes\\a.md", "# A\n\nnewer text\r\n").ok());
    const auto bytes = read_bytes(folder() + "\\100-1.recovery");
    // The path is stored as JSON, so each backslash is doubled in the file. The text follows after
    // a line break, unescaped and with its own line ends.
    EXPECT_NE(bytes.find(R"("path":"C:\\notes\\a.md")"), std::string::npos) << bytes;
    EXPECT_TRUE(bytes.ends_with("\n# A\n\nnewer text\r\n")) << bytes;
    // The second write went over an existing copy; no temporary file may remain from either.
    EXPECT_FALSE(exists(folder() + "\\.100-1.tmp"));

    const auto taken = store.take();
    ASSERT_TRUE(taken.ok()) << taken.error();
    ASSERT_TRUE(taken.value().has_value());
    EXPECT_TRUE(taken.value()->own);
    EXPECT_EQ(taken.value()->content, "# A\n\nnewer text\r\n");

    ASSERT_TRUE(store.remove().ok());
    EXPECT_FALSE(exists(folder() + "\\100-1.recovery"));
    EXPECT_TRUE(store.remove().ok()) << "removing nothing is not an error";
    // remove() deletes only the copy. The lock file stays for as long as the store is in use and
    // goes here.
    store.release_at_exit();
    EXPECT_FALSE(exists(folder() + "\\100-1.lock"));
}

TEST_F(WindowsRecovery, ARunningProcessKeepsItsCopyUntilItIsKilled) {
    Holder other("hold", folder(), "200-2", "theirs");
    RecoveryStore mine(folder(), "100-1");
    const auto while_running = mine.take();
    ASSERT_TRUE(while_running.ok()) << while_running.error();
    // A copy whose owner still runs is passed over without an error: the result is ok but holds
    // nothing.
    EXPECT_FALSE(while_running.value().has_value());
    EXPECT_TRUE(exists(folder() + "\\200-2.recovery"));

    other.kill();
    const auto after_kill = mine.take();
    ASSERT_TRUE(after_kill.ok()) << after_kill.error();
    ASSERT_TRUE(after_kill.value().has_value());
    EXPECT_FALSE(after_kill.value()->own);
    EXPECT_EQ(after_kill.value()->content, "theirs");
    // Taking a copy claims it at once: the dead instance's files are gone from their names before
    // discard() is called, which is why the third store below finds nothing.
    EXPECT_FALSE(exists(folder() + "\\200-2.recovery"));
    EXPECT_FALSE(exists(folder() + "\\200-2.lock"));

    // A third instance does not see a copy already taken.
    RecoveryStore third(folder(), "300-3");
    const auto for_third = third.take();
    ASSERT_TRUE(for_third.ok());
    EXPECT_FALSE(for_third.value().has_value());
    ASSERT_TRUE(mine.discard(after_kill.value()->id).ok());
}

TEST_F(WindowsRecovery, CopiesOfCrashedProcessesAreOfferedNewestFirstAndKeepTheirIdentity) {
    const std::string file = root_ / "doc.md";
    write_bytes(file, "on disk\n");
    // Remembered before the file changes, to be compared with the identity the copy carries.
    const auto then = file_identity(file);
    ASSERT_TRUE(then.has_value());
    { Holder crashed("crash", folder(), "400-4", "older"); }
    ::Sleep(20);
    { Holder crashed("crash", folder(), "500-5", "newer"); }
    {
        // Ended without a clean exit, in this process.
        RecoveryStore in_process(folder(), "600-6");
        // Leaving the block destroys the store without remove(), so the copy stays behind while
        // the lock is given up, and another store in the same process can take it.
        ASSERT_TRUE(in_process.write(file, "with identity").ok());
        ::Sleep(20);
    }
    // The file changes after the copy was written. An identity read again in take() would describe
    // the new content and fail the comparison below, so it has to come from the time of the write.
    write_bytes(file, "changed by another program\n");

    RecoveryStore mine(folder(), "100-1");
    std::vector<std::string> offered;
    // take() hands out one copy per call and an empty result once none is left.
    for (;;) {
        const auto taken = mine.take();
        ASSERT_TRUE(taken.ok()) << taken.error();
        if (!taken.value()) break;
        offered.push_back(taken.value()->content);
        if (taken.value()->content == "with identity") {
            EXPECT_EQ(taken.value()->identity, then);
            EXPECT_EQ(taken.value()->path, file);
        }
        ASSERT_TRUE(mine.discard(taken.value()->id).ok());
    }
    // The copies were written as older, newer and with identity, with pauses of 20 ms between them
    // so that their times differ. The order here is the exact reverse.
    EXPECT_EQ(offered, (std::vector<std::string>{"with identity", "newer", "older"}));
}

TEST_F(WindowsRecovery, DiscardRefusesNamesThatAreNotTakenCopies) {
    RecoveryStore other(folder(), "200-2");
    ASSERT_TRUE(other.write("", "theirs").ok());
    RecoveryStore mine(folder(), "100-1");
    // These names cover another live instance's copy, ways out of the folder, this instance's own
    // lock, the empty name and an absolute path. A name that starts with this instance's id is not
    // enough either: `100-1~1.recovery\..\x` does and still leads elsewhere.
    for (const std::string id : {"200-2.recovery", "..\\200-2.recovery", "100-1~1.recovery\\..\\x",
                                 "100-1~.recovery", "100-1.lock", "", "C:\\windows\\win.ini"}) {
        EXPECT_FALSE(mine.discard(id).ok()) << id;
    }
    EXPECT_TRUE(exists(folder() + "\\200-2.recovery"));
}

TEST(WindowsRecoveryFolder, IsInTheUsersLocalApplicationDataWithAnIdOfThisProcess) {
    wchar_t local[MAX_PATH] = {};
    // The call returns 0 when the variable is not set, and the expected path could not be built
    // then.
    ASSERT_GT(::GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH), 0u);
    EXPECT_EQ(recovery_folder(), win::from_wide(local) + "\\veltrin\\recovery");
    const auto id = this_instance_id();
    EXPECT_TRUE(id.starts_with(std::to_string(::GetCurrentProcessId()) + "-")) << id;
    // The id must not change within a process, since the names of its copy and lock are built from
    // it.
    EXPECT_EQ(id, this_instance_id());
}

}  // namespace
}  // namespace veltrin
