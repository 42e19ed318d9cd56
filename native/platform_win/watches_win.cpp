// The open file's watch and the sidebar's folder watches on Windows, built on DirectoryWatch
// (ReadDirectoryChangesW on a thread each). Started and stopped on the window's thread; the
// watches' threads only emit events, which the emitter hands to the window's thread.

#include "native/platform_win/watches_win.hpp"

#include <windows.h>

#include <map>
#include <memory>
#include <vector>

#include "native/files/directory_watch.hpp"
#include "native/files/path_rules.hpp"
#include "native/files/wide_win.hpp"

namespace veltrin::platform {
namespace {

std::unique_ptr<DirectoryWatch>& file_watch() {
    static std::unique_ptr<DirectoryWatch> watch;
    return watch;
}

std::map<std::string, std::unique_ptr<DirectoryWatch>>& folder_watches() {
    static std::map<std::string, std::unique_ptr<DirectoryWatch>> watches;
    return watches;
}

// Names in a folder compare as the file system does: without regard to case.
bool same_name(const std::string& a, const std::string& b) {
    const std::wstring wide_a = win::to_wide(a), wide_b = win::to_wide(b);
    return ::CompareStringOrdinal(wide_a.c_str(), static_cast<int>(wide_a.size()), wide_b.c_str(),
                                  static_cast<int>(wide_b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

Answer watch_file(const nlohmann::json& arguments, const EmitFn& emit) {
    const bool stop =
        !arguments.is_object() || !arguments.contains("path") || arguments["path"].is_null();
    std::string path;
    if (!stop) {
        auto taken = take_string_arguments("watch_file", {"path"}, arguments);
        if (!taken) return Answer::failure(taken.error());
        path = taken.value().front();
    }
    file_watch().reset();
    if (stop || path.empty()) return Answer::success(nullptr);

    const auto folder = parent_path(path);
    const auto name = file_name(path);
    if (!folder || !name) return Answer::failure("Cannot watch " + path + ": not a file's path");
    auto watch =
        DirectoryWatch::start(*folder, DirectoryWatch::Scope::entries_and_content,
                              [emit, path, name = *name](const std::vector<std::string>& names) {
                                  bool touched = names.empty();  // lost track: it may have changed
                                  for (const auto& changed : names)
                                      touched = touched || same_name(changed, name);
                                  if (touched) emit("file-changed", path);
                              });
    if (!watch) return Answer::failure("Cannot watch " + path + ": " + watch.error());
    file_watch() = std::move(watch).value();
    return Answer::success(nullptr);
}

Answer watch_folders(const nlohmann::json& arguments, const EmitFn& emit) {
    const auto malformed =
        Answer::failure("invalid args `paths` for watch_folders: expected a list of paths");
    if (!arguments.is_object() || !arguments.contains("paths") || !arguments["paths"].is_array()) {
        return malformed;
    }
    std::vector<std::string> paths;
    for (const auto& path : arguments["paths"]) {
        if (!path.is_string()) return malformed;
        if (!path.get<std::string>().empty()) paths.push_back(path.get<std::string>());
    }
    auto& watches = folder_watches();
    std::map<std::string, std::unique_ptr<DirectoryWatch>> kept;
    for (const auto& path : paths) {
        if (kept.contains(path)) continue;
        if (auto found = watches.find(path); found != watches.end()) {
            kept.emplace(path, std::move(found->second));
            watches.erase(found);
            continue;
        }
        auto watch = DirectoryWatch::start(
            path, DirectoryWatch::Scope::entries,
            [emit, path](const std::vector<std::string>&) { emit("folder-changed", path); });
        // A folder that cannot be watched is listed again when it is opened again.
        if (watch) kept.emplace(path, std::move(watch).value());
    }
    watches = std::move(kept);
    return Answer::success(nullptr);
}

void stop_watches() {
    file_watch().reset();
    folder_watches().clear();
}

}  // namespace veltrin::platform
