/*
 * Turns on WebKit's spell checking for a web context, with languages derived from three locale
 * variables.
 */
#include "native/platform/spelling.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "native/spelling_languages.hpp"

namespace veltrin::platform {

namespace {

// An unset variable reads as empty text, because a string_view can't be built from null.
std::string_view environment(const char* name) {
    const char* value = g_getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

void enable_spell_checking(WebKitWebContext* context) {
    const auto languages =
        spelling_languages(environment("LC_ALL"), environment("LC_MESSAGES"), environment("LANG"));
    std::vector<const char*> names;
    for (const auto& language : languages) names.push_back(language.c_str());
    // WebKit takes a null-terminated array; its pointers borrow from `languages`.
    names.push_back(nullptr);
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
    webkit_web_context_set_spell_checking_languages(context, names.data());
}

}  // namespace veltrin::platform
