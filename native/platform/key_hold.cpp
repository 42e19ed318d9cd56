// Keys typed as the window appears: the window exists and has the focus well before the
// page in it has run its first script, and a key the web view gets before that reaches no
// listener and is lost. So from the moment the window is built the window's key events are
// copied and held, and once the page says it takes keys (its first script keeps them for
// the editor) they are given to the window again, in the order they came, as the same
// events: the web view handles them as if they had come just then. The load of the page
// ending lets them go too, so a page that never says so cannot keep the keyboard.

#include <utility>

#include "native/platform/shell_state.hpp"

namespace veltrin::platform {

namespace {

gboolean on_key_event(GtkWidget*, GdkEvent* event, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    if (shell.page_takes_keys) return FALSE;
    shell.held_keys.emplace_back(gdk_event_copy(event), &gdk_event_free);
    return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer data) {
    if (load_event == WEBKIT_LOAD_FINISHED) take_held_keys(*static_cast<Shell*>(data));
}

}  // namespace

void install_key_hold(Shell& shell) {
    shell.page_takes_keys = false;
    g_signal_connect(shell.window, "key-press-event", G_CALLBACK(on_key_event), &shell);
    g_signal_connect(shell.window, "key-release-event", G_CALLBACK(on_key_event), &shell);
    g_signal_connect(shell.view, "load-changed", G_CALLBACK(on_load_changed), &shell);
}

void take_held_keys(Shell& shell) {
    shell.page_takes_keys = true;
    // Taken out first: a key handler run by one of them could close the window, which
    // empties the list.
    auto held = std::exchange(shell.held_keys, {});
    for (const auto& event : held) {
        if (shell.window == nullptr) break;
        gtk_main_do_event(event.get());
    }
}

void hold_keys_again(Shell& shell) { shell.page_takes_keys = false; }

}  // namespace veltrin::platform
