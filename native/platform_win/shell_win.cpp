// The desktop shell on Windows: the single-instance check, the web view runtime check and the
// main window, in the order the start-up needs them.

#include <windows.h>

#include <fstream>
#include <optional>

#include "native/files/wide_win.hpp"
#include "native/platform/shell.hpp"
#include "native/platform_win/main_window.hpp"
#include "native/platform_win/single_instance.hpp"
#include "native/platform_win/web_view_runtime.hpp"
#include "native/startup_file.hpp"

namespace veltrin::platform {
namespace {

// Reports a start-up failure on the standard error stream only, without a message box, for
// scripted runs (the tests) where nobody could answer one.
constexpr std::string_view kNoMessageBox = "--no-message-box";
// Runs only the receiving end of the single instance, with no window and no web view, and
// logs what a later start hands over (one JSON line each) to the named file, ending after the
// first; the single-instance tests use it where no web view can run.
constexpr std::string_view kInstanceOnly = "--instance-only=";

bool has_option(const std::vector<std::string>& command_line, std::string_view option) {
    for (std::size_t i = 1; i < command_line.size(); ++i) {
        if (command_line[i] == option) return true;
    }
    return false;
}

std::optional<std::string> option_value(const std::vector<std::string>& command_line,
                                        std::string_view prefix) {
    for (std::size_t i = 1; i < command_line.size(); ++i) {
        if (command_line[i].starts_with(prefix)) return command_line[i].substr(prefix.size());
    }
    return std::nullopt;
}

// What the second-launch handler asks of the shell, written to the log instead.
class LoggingShell final : public ShellControl {
public:
    explicit LoggingShell(const std::string& log_path) : log_path_(log_path) {}
    void present_main_window() override { append({{"present", true}}); }
    void emit_event(const std::string& name, const nlohmann::json& payload) override {
        append({{"event", name}, {"payload", payload}});
    }
    void deliver_event(const std::string& name, const nlohmann::json& payload) override {
        emit_event(name, payload);
    }
    void append(const nlohmann::json& line) {
        std::ofstream out(std::filesystem::path(win::to_wide(log_path_)), std::ios::app);
        out << line.dump() << "\n";
    }

private:
    std::string log_path_;
};

Result<int> run_instance_only(const ShellConfig& config, SingleInstance& instance,
                              const std::string& log_path) {
    LoggingShell shell(log_path);
    if (!instance.listen([&](const HandOver& hand_over) {
            shell.append({{"argv", hand_over.command_line}, {"cwd", hand_over.working_directory}});
            if (config.on_second_launch) {
                config.on_second_launch(shell, hand_over.command_line, hand_over.working_directory);
            }
            ::PostQuitMessage(0);
        })) {
        return fail("cannot create the single-instance receiver");
    }
    shell.append({{"ready", true}});
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}

}  // namespace

Result<int> run_shell(const ShellConfig& config, int /*argc*/, char** /*argv*/) {
    const auto command_line = current_command_line();
    SingleInstance instance(config.application_id);
    if (instance.hand_over_to_running({command_line, current_working_folder()})) return 0;

    if (const auto log_path = option_value(command_line, kInstanceOnly)) {
        return run_instance_only(config, instance, *log_path);
    }
    // A failure to start is told in a message box too: a windowed program's error stream is
    // seen by nobody.
    const auto report = [&](const std::string& text) {
        if (has_option(command_line, kNoMessageBox)) return;
        // A quit message still queued (the main window's close posts one) would end the box
        // at once; the box stays until the user closes it.
        MSG pending;
        while (::PeekMessageW(&pending, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        ::MessageBoxW(nullptr, win::to_wide(text).c_str(), win::to_wide(config.title).c_str(),
                      MB_OK | MB_ICONERROR);
    };
    // The same search the window's loader makes; Microsoft's loader beside the program
    // makes its own.
    if (!loader_beside_program()) {
        if (const auto runtime = installed_web_view_runtime(); !runtime) {
            report(missing_runtime_text());
            return fail(runtime.error());
        }
    }
    auto status = run_main_window(config, instance);
    if (!status) report("veltrin could not show its window: " + status.error());
    return status;
}

}  // namespace veltrin::platform
