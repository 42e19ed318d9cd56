#pragma once

#include <windows.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "native/commands.hpp"

namespace veltrin::platform {

// What the shell's facilities act on: the main window and its way out.
struct FacilityContext {
    HWND window = nullptr;
    std::function<void()> destroy;  // the page let its document go: the window is destroyed
    // Sends an event to the page from any thread (the watches' threads).
    std::function<void(const std::string& name, const nlohmann::json& payload)> emit;
};

// Runs one shell facility the page asked for and answers it through `reply`. Only the page's
// permission set is served (title, close and destroy, the open and save dialogs, opening with
// the default application, the folder of a path, the watches); any other name is refused with
// an error that names it.
void run_facility(const FacilityContext& context, const std::string& name,
                  const nlohmann::json& arguments, const ReplyFn& reply);

}  // namespace veltrin::platform
