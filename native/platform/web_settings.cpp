// Web engine set-up for the editor's page. bench/web-settings.mjs measures each choice on the
// engine floor, bench/startup-targets.mjs the whole program.

#include "native/platform/web_settings.hpp"

#include <filesystem>
#include <string_view>

namespace veltrin::platform {

bool prefers_software_rendering() {
    std::error_code error;
    for (std::filesystem::directory_iterator it("/dev/dri", error), end; !error && it != end;
         it.increment(error)) {
        if (std::string_view(it->path().filename().c_str()).starts_with("renderD")) return false;
    }
    return true;
}

void choose_script_tiers() {
    // The optimising compiler (and the one above it, which needs it) is left out: the page
    // runs short bursts of script (a keystroke, a chunk swap, a save), which the baseline
    // compiler serves as fast, while optimised code and its compiler's leftovers kept 20-80
    // MB more in the web process after a document was read through.
    g_setenv("JSC_useDFGJIT", "false", FALSE);
}

WebKitWebContext* new_editor_web_context() {
    // WebKit's own memory-pressure limits stay: a lower limit (1 GB was tried) made the web
    // process collect and purge again and again while a large document was built, and the
    // idle memory of a small document reaches no limit that is safe for large ones.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    // One page from the program itself: nothing to keep for other pages or back navigation.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return context;
}

void apply_editor_settings(WebKitSettings* settings) {
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_webgl(settings, FALSE);
    webkit_settings_set_enable_webaudio(settings, FALSE);
    webkit_settings_set_enable_media(settings, FALSE);
    webkit_settings_set_enable_media_stream(settings, FALSE);
    webkit_settings_set_enable_mediasource(settings, FALSE);
    webkit_settings_set_enable_encrypted_media(settings, FALSE);
    webkit_settings_set_enable_webrtc(settings, FALSE);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_enable_site_specific_quirks(settings, FALSE);
    // With a GPU, compositing is WebKit's fast path and stays at its default. Without one,
    // it runs on a software GL renderer: measured on such a machine it cost about 75 MB more
    // (all processes, one line of text; 70-120 MB with the editor) and painted the first text
    // later, so the page is painted without it.
    if (prefers_software_rendering()) {
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
}

}  // namespace veltrin::platform
