#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "native/commands.hpp"

namespace veltrin::platform {

// Sends an event to the page; may be called from any thread.
using EmitFn = std::function<void(const std::string& name, const nlohmann::json& payload)>;

// The "watch_file" facility: watches the file the page names ({path}, null to stop) through
// its folder and emits "file-changed" with the path as the page named it whenever the file is
// written, replaced (a save by rename included), created, renamed or deleted.
Answer watch_file(const nlohmann::json& arguments, const EmitFn& emit);

// The "watch_folders" facility: watches exactly the folders the page names ({paths: [...]})
// and emits "folder-changed" with a folder's path when its entries change.
Answer watch_folders(const nlohmann::json& arguments, const EmitFn& emit);

// Ends every watch (the window is going); no event comes after it.
void stop_watches();

}  // namespace veltrin::platform
