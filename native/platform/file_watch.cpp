// Watches the open document's file for changes made by other programs. The page names the file
// with the "watch_file" facility (after every open and save; null stops watching); whenever the
// file is written, replaced, created, moved or deleted, the page receives a "file-changed"
// event with the path exactly as it named it. The page decides what changed by comparing the
// file's identity (the `file_identity` command) with the one it recorded, so events caused by
// its own saves are recognised there.

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include "native/platform/shell_state.hpp"

namespace veltrin::platform {

namespace {

struct Watch {
    GObjectPtr<GFileMonitor> monitor;
    std::string path;  // as the page named it
    Shell* shell = nullptr;
};

// One document per window, so one watch at a time; replaced by every request.
std::unique_ptr<Watch>& current_watch() {
    static std::unique_ptr<Watch> watch;
    return watch;
}

void on_changed(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer data) {
    // Writes in progress are reported again when the writer closes the file (changes done),
    // and attribute changes leave the content alone.
    if (event == G_FILE_MONITOR_EVENT_CHANGED || event == G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED ||
        event == G_FILE_MONITOR_EVENT_PRE_UNMOUNT) {
        return;
    }
    const auto* watch = static_cast<const Watch*>(data);
    watch->shell->emit_event("file-changed", watch->path);
}

// The file the path names once links are followed, so that a document opened through a link
// notices changes to the file it is saved to; the path itself when it cannot be resolved.
std::string watched_file(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), std::free);
    return real ? std::string(real.get()) : path;
}

}  // namespace

void watch_file(Shell& shell, const nlohmann::json& arguments,
                const std::shared_ptr<PendingReply>& pending) {
    const bool stop =
        !arguments.is_object() || !arguments.contains("path") || arguments["path"].is_null();
    std::string path;
    if (!stop) {
        auto taken = take_string_arguments("watch_file", {"path"}, arguments);
        if (!taken) return pending->answer(Answer::failure(taken.error()));
        path = taken.value().front();
    }

    auto& watch = current_watch();
    if (watch) {
        g_file_monitor_cancel(watch->monitor.get());
        g_signal_handlers_disconnect_by_data(watch->monitor.get(), watch.get());
        watch.reset();
    }
    if (stop || path.empty()) return pending->answer(Answer::success(nullptr));

    GObjectPtr<GFile> file(g_file_new_for_path(watched_file(path).c_str()));
    GErrorOut error;
    GObjectPtr<GFileMonitor> monitor(
        g_file_monitor_file(file.get(), G_FILE_MONITOR_NONE, nullptr, error.out()));
    if (!monitor) {
        return pending->answer(Answer::failure("Cannot watch " + path + ": " + error.message()));
    }
    watch = std::make_unique<Watch>(Watch{std::move(monitor), path, &shell});
    g_signal_connect(watch->monitor.get(), "changed", G_CALLBACK(on_changed), watch.get());
    pending->answer(Answer::success(nullptr));
}

}  // namespace veltrin::platform
