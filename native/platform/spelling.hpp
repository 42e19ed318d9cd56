#pragma once

// Spell checking in the editor's page: WebKit's own (enchant with the system's Hunspell
// dictionaries), in the languages of the user's locale.

#include <webkit2/webkit2.h>

namespace veltrin::platform {

void enable_spell_checking(WebKitWebContext* context);

}  // namespace veltrin::platform
