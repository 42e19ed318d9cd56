#pragma once

// How the web engine is set up for a document editor: one page from the program itself,
// no media, no web graphics, no history, and no GPU compositing where no GPU exists.

#include <webkit2/webkit2.h>

namespace veltrin::platform {

// Chooses the script engine's compiler tiers for the web process, which inherits this
// process's environment: call before any thread starts. A value the user set stays.
void choose_script_tiers();

// A web context for the editor's page: ephemeral (no web storage kept between runs), with
// the document-viewer cache model.
WebKitWebContext* new_editor_web_context();

// Turns off what a document editor never uses and chooses the hardware-acceleration policy
// for this machine (see prefers_software_rendering).
void apply_editor_settings(WebKitSettings* settings);

// True when the machine offers no GPU render node: accelerated compositing would then run
// on a software GL renderer, which is slower and heavier than WebKit's own painting.
bool prefers_software_rendering();

}  // namespace veltrin::platform
