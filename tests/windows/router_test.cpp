/*
 * Sends commands by name through route_command with the real command table and two worker threads,
 * as a caller with JSON arguments would. An answer may come from a worker, so Collected stores it
 * under a mutex and lets the test thread wait for it. The fixture's route() joins these steps and
 * also checks that the command was taken and answered once.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "native/commands.hpp"
#include "native/worker_pool.hpp"
#include "tests/windows/win_temp.hpp"

namespace veltrin {
namespace {

// Collects the one answer of a request, from whichever thread sends it.
class Collected {
public:
    // The returned function points back to this object, which must outlive the request. It
    // notifies with the mutex still held, so the waiting thread cannot return and destroy the
    // object in the middle of that call.
    ReplyFn reply() {
        return [this](Answer answer) {
            const std::lock_guard lock(mutex_);
            ++count_;
            answer_ = std::move(answer);
            done_.notify_all();
        };
    }
    // The predicate covers an answer that arrived before the wait began as well as wake-ups
    // without one.
    Answer wait() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return answer_.has_value(); });
        return *answer_;
    }
    int count() {
        const std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    std::optional<Answer> answer_;
    int count_ = 0;
};

class WindowsRouter : public testing::Test {
protected:
    Answer route(const std::string& name, const nlohmann::json& arguments) {
        Collected collected;
        EXPECT_TRUE(route_command(table_, name, arguments, collected.reply(), workers_));
        auto answer = collected.wait();
        EXPECT_EQ(collected.count(), 1);
        return answer;
    }
    CommandTable table_ = command_table();
    WorkerPool workers_{2};
    test::TempFolder dir_;
};

TEST_F(WindowsRouter, TheFileCommandsAnswerThroughTheTable) {
    const auto path = dir_ / "a.md";
    const auto saved = route("save_file", {{"path", path}, {"content", "# A\r\n"}});
    ASSERT_TRUE(saved.ok) << saved.error;
    // A save has nothing to return, so success is a null value with ok set.
    EXPECT_TRUE(saved.value.is_null());
    EXPECT_EQ(route("open_file", {{"path", path}}).value, "# A\r\n");
    const auto listed = route("list_dir", {{"path", dir_.path()}});
    // Comparing the dumped texts and not the values makes the order of the keys part of the check;
    // ordered_json keeps them as written here.
    EXPECT_EQ(listed.value.dump(),
              nlohmann::ordered_json::array({{{"name", "a.md"}, {"path", path}, {"is_dir", false}}})
                  .dump());
    EXPECT_TRUE(route("file_identity", {{"path", path}}).value.is_string());
}

TEST_F(WindowsRouter, ArgumentsAreCheckedInOrderBeforeAnythingIsTouched) {
    // Both arguments are missing and the error names `path`, the first one.
    const auto neither = route("save_file", nlohmann::json::object());
    EXPECT_FALSE(neither.ok);
    EXPECT_NE(neither.error.find("`path`"), std::string::npos) << neither.error;
    // Here the path is good and the content has the wrong type. The file must not exist
    // afterwards, which shows that all arguments are checked before the write.
    const auto number = route("save_file", {{"path", dir_ / "b.md"}, {"content", 3}});
    EXPECT_NE(number.error.find("`content`"), std::string::npos) << number.error;
    EXPECT_FALSE(test::exists(dir_ / "b.md"));
    // The asynchronous export refuses a missing argument from its task.
    const auto export_missing = route("export_pandoc", {{"markdown", "x"}, {"format", "docx"}});
    EXPECT_NE(export_missing.error.find("`outPath`"), std::string::npos) << export_missing.error;
}

TEST_F(WindowsRouter, ANameOutsideTheTableIsNotTaken) {
    // Names match by exact case. For an unknown one the call returns false and no answer is sent,
    // so wait() would block forever; the test reads the count instead.
    Collected collected;
    EXPECT_FALSE(route_command(table_, "Open_file", {{"path", "x"}}, collected.reply(), workers_));
    EXPECT_EQ(collected.count(), 0);
}

}  // namespace
}  // namespace veltrin
