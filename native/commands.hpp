#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "native/result.hpp"
#include "native/worker_pool.hpp"

namespace veltrin {

// The one answer a request gets: a JSON value, or an error string.
struct Answer {
    bool ok = true;
    nlohmann::ordered_json value;  // when ok; null for "nothing to report"; keys keep their order
    std::string error;             // when not ok

    static Answer success(nlohmann::ordered_json value) { return {true, std::move(value), {}}; }
    static Answer failure(std::string error) { return {false, nullptr, std::move(error)}; }
};

// Sends the answer back to the page. Called exactly once per request; for an asynchronous
// command it is called from a worker thread, so the shell's implementation must be
// thread-safe and hand the answer to the main thread.
using ReplyFn = std::function<void(Answer)>;

enum class CommandMode { synchronous, asynchronous };

// A handler receives its arguments as strings, in the table's order. Its answer may be an
// ordered JSON value, whose object keys are sent in the order they were added.
using CommandHandler =
    std::function<Result<nlohmann::ordered_json>(const std::vector<std::string>&)>;

// A handler receives its arguments, then its optional ones ("" when missing), in order.
struct Command {
    std::string name;
    std::vector<std::string> arguments;
    CommandMode mode = CommandMode::synchronous;
    CommandHandler handler;
    std::vector<std::string> optional_arguments = {};
};

using CommandTable = std::vector<Command>;

// Sends a named event with a JSON payload to the page's listeners. Callable from any
// thread; an event sent while no page listens is dropped.
using EventSink = std::function<void(const std::string& name, nlohmann::json payload)>;

// The commands the page may send. Commands that stream results as events (the folder
// search) send them through `events`; without it they answer that they are not available.
CommandTable command_table(EventSink events = {});

// Routes one request. For a name in the table it returns true and answers through `reply`
// exactly once: at once for a synchronous command, from a task on `runner` for an
// asynchronous one. For any other name it returns false and leaves `reply` untouched.
bool route_command(const CommandTable& table, const std::string& name,
                   const nlohmann::json& arguments, const ReplyFn& reply, TaskRunner& runner);

// The error for a name outside the table.
std::string unknown_command_error(const std::string& name);

// Takes the named string arguments in order, or the error for the first one that is
// missing or not a string. Shared with the shell's own facilities.
Result<std::vector<std::string>> take_string_arguments(const std::string& command,
                                                       const std::vector<std::string>& names,
                                                       const nlohmann::json& arguments);

// Takes the optional string arguments in order, "" for each one that is missing or null, or
// the error for the first one that is there and not a string.
Result<std::vector<std::string>> take_optional_string_arguments(
    const std::string& command, const std::vector<std::string>& names,
    const nlohmann::json& arguments);

}  // namespace veltrin
