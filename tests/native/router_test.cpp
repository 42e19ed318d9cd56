/*
 * Sends requests through route_command and checks who answers, how often, on which thread and with
 * what value or error. Synchronous commands go through route_sync, whose runner only counts tasks,
 * so an answer must be there when routing returns. The asynchronous path uses a real WorkerPool
 * and an added slow_echo command held at a latch, which lets a test look at the state before and
 * after the handler finishes. Inbox records the answers under a lock, since they may come from
 * worker threads.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "native/commands.hpp"
#include "native/startup_file.hpp"
#include "native/worker_pool.hpp"
#include "tests/native/temp_tree.hpp"

namespace veltrin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Only a safety net so that a broken router fails the test instead of hanging it.
constexpr auto kSafetyTimeout = std::chrono::seconds(10);

// Collects every answer a request gets, with the thread that delivered it.
class Inbox {
public:
    // The callback keeps a pointer to this inbox, so the inbox must outlive every task that could
    // still answer. An answer and its thread id are stored under one lock, so the same index in
    // both lists belongs to the same reply.
    ReplyFn reply() {
        return [this](Answer answer) {
            {
                std::lock_guard lock(mutex_);
                answers_.push_back(std::move(answer));
                threads_.push_back(std::this_thread::get_id());
            }
            // Notifies after the lock is released, so the woken thread does not have to wait for
            // the mutex again.
            arrived_.notify_all();
        };
    }

    // Waits for at least count answers and returns false on timeout. It does not notice a surplus
    // answer that comes later, so tests first finish all tasks and then check the exact number.
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, kSafetyTimeout, [&] { return answers_.size() >= count; });
    }

    // Returns a copy made under the lock, so the caller can go through it while workers are still
    // adding answers.
    std::vector<Answer> answers() {
        std::lock_guard lock(mutex_);
        return answers_;
    }

    std::vector<std::thread::id> threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Answer> answers_;
    std::vector<std::thread::id> threads_;
};

// A runner that only counts what it is given; a synchronous command must never use it.
class CountingRunner final : public TaskRunner {
public:
    // The task is dropped, not run. A synchronous command wrongly sent here would leave its
    // request unanswered and raise the count to 1, so the tests would see it twice.
    void submit(std::function<void()>) override { ++submitted; }
    int submitted = 0;
};

// A one-shot latch: tasks wait at it until the test opens it (or a task signals the test
// through it). Waiting gives up after the safety timeout, so a router that wrongly runs a
// task inline fails the test instead of hanging it. Opening twice is harmless.
class Latch {
public:
    void open() {
        {
            // The flag changes under the mutex, or a waiter that has just seen it closed could go
            // to sleep after the notification and miss it.
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // Returns false if the timeout passes first. The flag is never reset, so waiting after open
    // returns true at once.
    bool wait() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kSafetyTimeout, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

std::string describe(const Answer& answer) {
    return answer.ok ? "ok " + answer.value.dump() : "error " + answer.error;
}

// Routes one request through the real command table on the current thread and returns
// everything that was answered.
struct Routed {
    bool taken;
    std::vector<Answer> answers;
    int tasks_submitted;
};

// The inbox and runner live only for this call, which is enough because a synchronous command
// answers before route_command returns. An asynchronous command would only raise tasks_submitted,
// with no answer.
Routed route_sync(const std::string& name, const json& arguments) {
    Inbox inbox;
    CountingRunner runner;
    const bool taken = route_command(command_table(), name, arguments, inbox.reply(), runner);
    return {taken, inbox.answers(), runner.submitted};
}

class RouterTest : public testing_support::TempFolderTest {};

TEST_F(RouterTest, AWrongOrMissingArgumentIsAnsweredWithAnErrorNamingTheFirstBadArgument) {
    const std::string target = at("never-written.md");
    struct Case {
        const char* rule;
        std::string command;
        // nlohmann::json reads a braced list as an object when each element is a pair that starts
        // with a string, so {{"path", target}, {"content", 42}} has two keys. Real arrays
        // therefore have to be spelled json::array.
        json arguments;
        std::vector<std::string> mentions;
        // Texts that must not occur anywhere in the error. They show that only the first bad
        // argument is reported; content without backticks is the stricter form, since it also
        // rules out the quoted one.
        std::vector<std::string> never_mentions;
    };
    // In the case where both arguments are wrong, the order of the keys cannot explain the result:
    // json objects sort their keys, which puts content before path. An error about path shows that
    // the order of the command table decides.
    const std::vector<Case> cases = {
        {"save_file with no arguments reports path, not content",
         "save_file",
         json::object(),
         {"`path`", "save_file", "missing"},
         {"content"}},
        {"a number for content reports content and the type number",
         "save_file",
         {{"path", target}, {"content", 42}},
         {"`content`", "save_file", "number", "string"},
         {"`path`"}},
        {"a fractional number is a number too",
         "save_file",
         {{"path", target}, {"content", 1.5}},
         {"`content`", "number"},
         {}},
        {"null for content reports null",
         "save_file",
         {{"path", target}, {"content", nullptr}},
         {"`content`", "null"},
         {}},
        {"an object for content reports object",
         "save_file",
         {{"path", target}, {"content", {{"text", "x"}}}},
         {"`content`", "object"},
         {}},
        {"an array for content reports array",
         "save_file",
         {{"path", target}, {"content", json::array({"x"})}},
         {"`content`", "array"},
         {}},
        {"a boolean for content reports boolean",
         "save_file",
         {{"path", target}, {"content", true}},
         {"`content`", "boolean"},
         {}},
        {"when both are wrong only the first in table order is reported",
         "save_file",
         {{"content", 1}, {"path", 2}},
         {"`path`", "number"},
         {"content"}},
        {"a key differing only in letter case is missing",
         "open_file",
         {{"Path", target}},
         {"`path`", "open_file", "missing"},
         {}},
        {"arguments that are an array are treated as all missing",
         "open_file",
         json::array({target}),
         {"`path`", "open_file", "missing"},
         {}},
        {"arguments that are null are treated as all missing",
         "open_file",
         nullptr,
         {"`path`", "missing"},
         {}},
        {"arguments that are a string are treated as all missing",
         "save_file",
         target,
         {"`path`", "missing"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const auto routed = route_sync(c.command, c.arguments);
        // Bad arguments do not make a command unknown. It still counts as taken, and the error
        // arrives through the reply.
        EXPECT_TRUE(routed.taken);
        EXPECT_EQ(routed.tasks_submitted, 0);
        // Exactly one answer is required before answers[0] is used, since an empty list would make
        // that access invalid.
        ASSERT_EQ(routed.answers.size(), 1u);
        const auto& answer = routed.answers[0];
        ASSERT_FALSE(answer.ok) << describe(answer);
        for (const auto& text : c.mentions) {
            EXPECT_NE(answer.error.find(text), std::string::npos)
                << "expected \"" << text << "\" in: " << answer.error;
        }
        for (const auto& text : c.never_mentions) {
            EXPECT_EQ(answer.error.find(text), std::string::npos)
                << "did not expect \"" << text << "\" in: " << answer.error;
        }
    }
    EXPECT_FALSE(fs::exists(target)) << "an argument error must not reach the file system";
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(RouterTest, KeysACommandDoesNotTakeAreIgnored) {
    const std::string path = at("note.md");
    {
        SCOPED_TRACE("save_file with an extra key saves as without it");
        const auto routed =
            route_sync("save_file", {{"path", path}, {"content", "body"}, {"extra", 7}});
        ASSERT_EQ(routed.answers.size(), 1u);
        EXPECT_TRUE(routed.answers[0].ok) << describe(routed.answers[0]);
        EXPECT_EQ(testing_support::read_file(path), "body");
    }
    {
        SCOPED_TRACE("open_file with an extra key reads as without it");
        // Reads the file that the block above saved. A null content would be a type error for
        // save_file, but open_file does not take that key, so its type is not looked at.
        const auto routed = route_sync("open_file", {{"path", path}, {"content", nullptr}});
        ASSERT_EQ(routed.answers.size(), 1u);
        EXPECT_TRUE(routed.answers[0].ok) << describe(routed.answers[0]);
        EXPECT_EQ(routed.answers[0].value, json("body"));
    }
}

TEST(RouterStartupFile, GetStartupFileAnswersTheSameWithAnyArgumentsAsWithout) {
    // The expected value comes from calling the function directly, so the test holds however the
    // test program was started. With no startup file, the answer is JSON null.
    const auto expected = get_startup_file();
    const json expected_value = expected ? json(*expected) : json(nullptr);
    // The last set gives path a number, which open_file would refuse. A command that takes no
    // arguments must not check it.
    const std::vector<json> argument_sets = {
        json::object(),
        {{"path", "/tmp/other.md"}},
        {{"path", 1}, {"flag", true}, {"nested", {{"a", nullptr}}}},
    };
    for (const auto& arguments : argument_sets) {
        SCOPED_TRACE(arguments.dump());
        const auto routed = route_sync("get_startup_file", arguments);
        EXPECT_TRUE(routed.taken);
        ASSERT_EQ(routed.answers.size(), 1u);
        ASSERT_TRUE(routed.answers[0].ok) << describe(routed.answers[0]);
        EXPECT_EQ(routed.answers[0].value, expected_value);
    }
}

TEST(RouterUnknownCommand, ANameOutsideTheTableIsNotTakenAndTheReplyIsLeftUntouched) {
    const std::vector<std::string> names = {
        "Open_file",   // letter case differs
        "OPEN_FILE",   // letter case differs throughout
        "open_files",  // one extra character at the end
        "xsave_file",  // one extra character at the start
        "open_file ",  // trailing blank
        "get_startup_file\n",
        "",               // empty name
        "open",           // a prefix of a command
        "Export_pandoc",  // letter case differs from the asynchronous command
    };
    for (const auto& name : names) {
        SCOPED_TRACE("name: \"" + name + "\"");
        // The arguments would suit both open_file and save_file, so only the name can be the
        // reason for refusal. Because the reply is not used, the caller is still free to answer
        // with an error of its own.
        const auto routed = route_sync(name, {{"path", "/tmp/x.md"}, {"content", ""}});
        EXPECT_FALSE(routed.taken);
        EXPECT_TRUE(routed.answers.empty());
        EXPECT_EQ(routed.tasks_submitted, 0);
    }
}

TEST(RouterUnknownCommand, TheUnknownCommandErrorNamesTheCommandAndSaysNotFound) {
    // The name must appear as sent, with its letter case and its blank, next to the words "not
    // found".
    for (const std::string name : {"Open_file", "do_things", "with space"}) {
        SCOPED_TRACE(name);
        const auto error = unknown_command_error(name);
        EXPECT_NE(error.find(name), std::string::npos) << error;
        EXPECT_NE(error.find("not found"), std::string::npos) << error;
    }
}

TEST_F(RouterTest, SuccessfulCommandsAnswerTheirValueWithNullForNothingToReport) {
    const std::string existing = at("existing.md");
    const std::string empty = at("empty.md");
    {
        // Each stream is a temporary that closes at the end of its statement, so the bytes are on
        // file before open_file reads them. Writing an empty text still creates the second file.
        std::ofstream(existing, std::ios::binary) << "# Title\n\xC3\xBC \"quoted\"\r\n";
        std::ofstream(empty, std::ios::binary) << "";
    }
    struct Case {
        const char* rule;
        std::string command;
        json arguments;
        json expected;
    };
    const std::vector<Case> cases = {
        {"open_file answers the whole text as a string, unchanged",
         "open_file",
         {{"path", existing}},
         json("# Title\n\xC3\xBC \"quoted\"\r\n")},
        {"open_file of an empty file answers the empty string, not null",
         "open_file",
         {{"path", empty}},
         json("")},
        {"save_file answers JSON null, not an empty string",
         "save_file",
         {{"path", at("saved.md")}, {"content", "new text"}},
         json(nullptr)},
        {"save_file of empty content answers null as well",
         "save_file",
         {{"path", at("blank.md")}, {"content", ""}},
         json(nullptr)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const auto routed = route_sync(c.command, c.arguments);
        EXPECT_TRUE(routed.taken);
        EXPECT_EQ(routed.tasks_submitted, 0);
        ASSERT_EQ(routed.answers.size(), 1u);
        const auto& answer = routed.answers[0];
        ASSERT_TRUE(answer.ok) << describe(answer);
        // The type check keeps null and the empty string apart, which is the point of these cases:
        // null stands for nothing to report, while "" is the content of an empty file.
        EXPECT_EQ(answer.value.type(), c.expected.type());
        EXPECT_EQ(answer.value.dump(), c.expected.dump());
        EXPECT_TRUE(answer.error.empty());
    }
    EXPECT_EQ(testing_support::read_file(at("saved.md")), "new text");
    // Saving empty content still has to create the file; a null answer alone would not show that.
    EXPECT_TRUE(fs::exists(at("blank.md")));
}

TEST_F(RouterTest, AHandlerFailureIsAnsweredWithItsErrorStringUnchanged) {
    const std::string missing = at("missing.md");
    const std::string in_missing_folder = at("no-such-folder/a.md");
    struct Case {
        const char* rule;
        std::string command;
        json arguments;
        std::string expected_error;
    };
    const std::vector<Case> cases = {
        {"open_file of a missing file gives the read error",
         "open_file",
         {{"path", missing}},
         "Cannot read " + missing + ": No such file or directory (os error 2)"},
        {"save_file into a missing folder gives the save error",
         "save_file",
         {{"path", in_missing_folder}, {"content", "x"}},
         "Cannot save " + in_missing_folder + ": No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const auto routed = route_sync(c.command, c.arguments);
        // A failing handler still counts as a taken command. A false return is kept for names
        // outside the table.
        EXPECT_TRUE(routed.taken);
        ASSERT_EQ(routed.answers.size(), 1u);
        ASSERT_FALSE(routed.answers[0].ok) << describe(routed.answers[0]);
        // Compared whole, so the router may not add a prefix, a command name or quotes to the
        // handler's text.
        EXPECT_EQ(routed.answers[0].error, c.expected_error);
    }
    EXPECT_FALSE(fs::exists(at("no-such-folder")));
}

// The real command table plus an asynchronous command that waits at a gate, run on a real
// worker pool. The pool is torn down first (after the gate is opened), so every task has
// finished before the inbox and the gate go away.
class AsyncRouteTest : public ::testing::Test {
protected:
    AsyncRouteTest() : table_(command_table()) {
        // Works on a copy of the real table, so the added row does not affect other tests. The row
        // gives the name, the required arguments, the mode and the handler, which finds its text
        // at args[0].
        table_.push_back({"slow_echo",
                          {"text"},
                          CommandMode::asynchronous,
                          [this](const std::vector<std::string>& args) -> Result<json> {
                              // Counts the run, reports that it has started and then waits at the
                              // gate. Tests can thus hold the command between start and answer for
                              // as long as they need.
                              ++handler_runs_;
                              handler_started_.open();
                              gate_.wait();
                              return json(args[0]);
                          }});
        // Created in the constructor body, after the members its tasks use. The two workers match
        // the two blocking tasks in the refused argument test.
        pool_.emplace(2);
    }
    ~AsyncRouteTest() override {
        // Opening the gate must come first: joining the workers while a handler still waits there
        // would last until the latch times out.
        gate_.open();
        pool_.reset();
    }

    // Runs every task still queued and joins the workers, so no further reply can come.
    void finish_all_tasks() {
        gate_.open();
        pool_.reset();
    }

    CommandTable table_;
    Latch gate_;
    Latch handler_started_;
    // Atomic because a worker raises it while the test's thread may read it.
    std::atomic<int> handler_runs_{0};
    Inbox inbox_;
    // Optional so that the pool can be torn down before the fixture ends. After finish_all_tasks
    // it is empty and must not be dereferenced; resetting it again in the destructor does nothing.
    std::optional<WorkerPool> pool_;
};

TEST_F(AsyncRouteTest, AnAsynchronousCommandIsTakenAtOnceAndAnsweredOnceFromAWorkerThread) {
    const bool taken =
        route_command(table_, "slow_echo", {{"text", "hello"}}, inbox_.reply(), *pool_);
    // The handler cannot finish before the gate opens, so this proves route did not wait.
    EXPECT_TRUE(taken);
    EXPECT_TRUE(inbox_.answers().empty());

    gate_.open();
    ASSERT_TRUE(inbox_.wait_for(1));
    // wait_for returns at the first answer, so a second one could still be on its way. Joining the
    // workers first makes the count of 1 final.
    finish_all_tasks();

    const auto answers = inbox_.answers();
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0].ok) << describe(answers[0]);
    EXPECT_EQ(answers[0].value, json("hello"));
    EXPECT_NE(inbox_.threads()[0], std::this_thread::get_id());
    EXPECT_EQ(handler_runs_, 1);
}

TEST_F(AsyncRouteTest, AnAsynchronousCommandWithAMissingArgumentIsRefusedByItsTask) {
    // Keep both workers busy so the refused request can only be answered after route returns.
    for (int i = 0; i < 2; ++i) pool_->submit([this] { gate_.wait(); });

    // The key is misspelled, so text is missing. The command is still taken, because for an
    // asynchronous one the return value only says that the name is known; the arguments are
    // checked in the task.
    const bool taken =
        route_command(table_, "slow_echo", {{"txt", "typo"}}, inbox_.reply(), *pool_);
    EXPECT_TRUE(taken);
    EXPECT_TRUE(inbox_.answers().empty()) << "the argument error must come from the task";

    gate_.open();
    ASSERT_TRUE(inbox_.wait_for(1));
    finish_all_tasks();

    const auto answers = inbox_.answers();
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_FALSE(answers[0].ok) << describe(answers[0]);
    EXPECT_NE(answers[0].error.find("`text`"), std::string::npos) << answers[0].error;
    EXPECT_NE(answers[0].error.find("slow_echo"), std::string::npos) << answers[0].error;
    EXPECT_NE(inbox_.threads()[0], std::this_thread::get_id());
    EXPECT_EQ(handler_runs_, 0) << "the handler must not run without its arguments";
}

TEST_F(AsyncRouteTest, SynchronousCommandsAreAnsweredWhileAnAsynchronousOneIsBlocked) {
    ASSERT_TRUE(route_command(table_, "slow_echo", {{"text", "later"}}, inbox_.reply(), *pool_));
    // Waits until the handler is running, not merely queued, so the next two requests meet a
    // command that is blocked on a worker.
    ASSERT_TRUE(handler_started_.wait());

    Inbox sync_inbox;
    const std::string missing =
        (fs::temp_directory_path() / "veltrin-router-no-such-file.md").string();
    ASSERT_TRUE(
        route_command(table_, "open_file", {{"path", missing}}, sync_inbox.reply(), *pool_));
    ASSERT_TRUE(
        route_command(table_, "get_startup_file", json::object(), sync_inbox.reply(), *pool_));
    // Read without waiting, since both synchronous commands must have answered already. The
    // answers stand in the order of the calls: open_file first, then get_startup_file.
    const auto sync_answers = sync_inbox.answers();
    ASSERT_EQ(sync_answers.size(), 2u) << "both must be answered before route returns";
    EXPECT_FALSE(sync_answers[0].ok);
    // A search from the end limited to position 0 finds the text only at the start, so this checks
    // the prefix and leaves the cause open.
    EXPECT_EQ(sync_answers[0].error.rfind("Cannot read " + missing + ": ", 0), 0u)
        << sync_answers[0].error;
    EXPECT_TRUE(sync_answers[1].ok);
    // Both answers must come from the test's own thread, although a pool with a free worker was
    // passed in.
    for (const auto& id : sync_inbox.threads()) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_TRUE(inbox_.answers().empty()) << "the blocked command is still running";

    gate_.open();
    ASSERT_TRUE(inbox_.wait_for(1));
    finish_all_tasks();
    const auto answers = inbox_.answers();
    ASSERT_EQ(answers.size(), 1u);
    // The blocked command was only delayed: once the gate opens, it still delivers its own text,
    // and only once.
    EXPECT_EQ(answers[0].value, json("later"));
}

}  // namespace
}  // namespace veltrin
