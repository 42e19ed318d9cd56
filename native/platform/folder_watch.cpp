// Watches the folders the sidebar shows for entries created, deleted, renamed or moved by
// other programs. The page names the folders it shows with the "watch_folders" facility
// ({paths: [...]}, the whole set each time: the root and every open folder); for each change
// of a folder's entries the page receives a "folder-changed" event with the folder's path as
// it named it, and lists that folder again. Changes to a file's content are not reported.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "native/platform/shell_state.hpp"

namespace veltrin::platform {

namespace {

struct FolderWatch {
    GObjectPtr<GFileMonitor> monitor;
    std::string path;  // as the page named it
    Shell* shell = nullptr;
};

using Watches = std::map<std::string, std::unique_ptr<FolderWatch>>;

Watches& folder_watches() {
    static Watches watches;
    return watches;
}

void on_folder_changed(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer data) {
    switch (event) {
        case G_FILE_MONITOR_EVENT_CREATED:
        case G_FILE_MONITOR_EVENT_DELETED:
        case G_FILE_MONITOR_EVENT_MOVED:
        case G_FILE_MONITOR_EVENT_MOVED_IN:
        case G_FILE_MONITOR_EVENT_MOVED_OUT:
        case G_FILE_MONITOR_EVENT_RENAMED: {
            const auto* watch = static_cast<const FolderWatch*>(data);
            watch->shell->emit_event("folder-changed", watch->path);
            return;
        }
        default:
            return;  // content and attribute changes leave the listing as it is
    }
}

void stop(FolderWatch& watch) {
    g_file_monitor_cancel(watch.monitor.get());
    g_signal_handlers_disconnect_by_data(watch.monitor.get(), &watch);
}

}  // namespace

void watch_folders(Shell& shell, const nlohmann::json& arguments,
                   const std::shared_ptr<PendingReply>& pending) {
    const auto malformed =
        Answer::failure("invalid args `paths` for watch_folders: expected a list of paths");
    if (!arguments.is_object() || !arguments.contains("paths") || !arguments["paths"].is_array()) {
        return pending->answer(malformed);
    }
    std::vector<std::string> paths;
    for (const auto& path : arguments["paths"]) {
        if (!path.is_string()) return pending->answer(malformed);
        if (!path.get<std::string>().empty()) paths.push_back(path.get<std::string>());
    }

    auto& watches = folder_watches();
    Watches kept;
    for (const auto& path : paths) {
        if (kept.contains(path)) continue;
        if (auto found = watches.find(path); found != watches.end()) {
            kept.emplace(path, std::move(found->second));
            watches.erase(found);
            continue;
        }
        GObjectPtr<GFile> folder(g_file_new_for_path(path.c_str()));
        GObjectPtr<GFileMonitor> monitor(
            g_file_monitor_directory(folder.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr));
        if (!monitor) continue;  // a folder that cannot be watched is listed again on reopening
        auto watch = std::make_unique<FolderWatch>(FolderWatch{std::move(monitor), path, &shell});
        g_signal_connect(watch->monitor.get(), "changed", G_CALLBACK(on_folder_changed),
                         watch.get());
        kept.emplace(path, std::move(watch));
    }
    for (auto& [path, watch] : watches) stop(*watch);
    watches = std::move(kept);
    pending->answer(Answer::success(nullptr));
}

}  // namespace veltrin::platform
