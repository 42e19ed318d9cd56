#pragma once

// The desktop shell as the rest of the program sees it: no GTK or WebKit types here.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "native/asset_table.hpp"
#include "native/commands.hpp"
#include "native/result.hpp"

namespace veltrin::platform {

// What native code may ask of the running shell.
class ShellControl {
public:
    virtual ~ShellControl() = default;
    // Brings the main window to the front when it is visible and not minimised.
    virtual void present_main_window() = 0;
    // Sends a named event with a JSON payload to the page's listeners now; it is dropped
    // when the page has none yet.
    virtual void emit_event(const std::string& name, const nlohmann::json& payload) = 0;
    // Sends the event once the page listens to its name: kept until then (the page is
    // still loading), in order, and sent exactly once.
    virtual void deliver_event(const std::string& name, const nlohmann::json& payload) = 0;
};

struct ShellConfig {
    std::string application_id;
    std::string title;
    int width = 0;
    int height = 0;
    int version_major = 0;
    int version_minor = 0;
    int version_micro = 0;
    AssetTable assets;
    // Takes a page command; false when the name is not a command of the table.
    std::function<bool(const std::string& name, const nlohmann::json& arguments,
                       const ReplyFn& reply)>
        route_command;
    // Called with a thread-safe way to send the page events once the shell runs, and with
    // an empty one when it ends.
    std::function<void(EventSink)> connect_events;
    // Runs in this instance, on the main thread, for every later start of the program.
    std::function<void(ShellControl& shell, const std::vector<std::string>& command_line,
                       const std::string& working_directory)>
        on_second_launch;
    // Runs once the main window is gone when the page let its document go (the window was
    // not closed past an unanswering page).
    std::function<void()> on_clean_exit;
};

// Builds the shell and runs its event loop until the main window is gone. The error is the
// platform's description of a failure to build or run it.
Result<int> run_shell(const ShellConfig& config, int argc, char** argv);

}  // namespace veltrin::platform
