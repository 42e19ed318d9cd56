// The window's close request. It goes to the page first, whose close guard may keep the
// window open to ask about unsaved changes. Further requests while the page has not answered
// are ignored: a page that is merely busy answers once it is free. Only when the page has
// left the request unanswered for 5 seconds does the shell ask the user itself whether to
// close anyway, so a stuck page can never keep the program open, and the window never closes
// without the page's or the user's consent.

#include <utility>

#include "native/platform/shell_state.hpp"

namespace veltrin::platform {

namespace {

constexpr guint kUnansweredSeconds = 5;

constexpr const char* kNotRespondingTitle = "The page is not responding";
constexpr const char* kNotRespondingDetail =
    "It has not answered the request to close the window for 5 seconds. If you close the "
    "window anyway, changes made since the last save may be lost; the last recovery copy of "
    "them is offered at the next start.";

void dismiss_dialog(Shell& shell) {
    if (shell.close_dialog != nullptr) {
        gtk_widget_destroy(std::exchange(shell.close_dialog, nullptr));
    }
}

void on_dialog_response(GtkDialog*, gint response, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    dismiss_dialog(shell);
    if (response != GTK_RESPONSE_ACCEPT || shell.window == nullptr) return;
    shell.forced_close = true;
    gtk_widget_destroy(GTK_WIDGET(shell.window));
}

void ask_close_anyway(Shell& shell) {
    if (shell.close_dialog != nullptr || shell.window == nullptr) return;
    GtkWidget* dialog = gtk_message_dialog_new(shell.window, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                               GTK_BUTTONS_NONE, "%s", kNotRespondingTitle);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             kNotRespondingDetail);
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Wait", GTK_RESPONSE_CANCEL, "_Close Anyway",
                           GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    gtk_window_set_title(GTK_WINDOW(dialog), shell.config.title.c_str());
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), &shell);
    shell.close_dialog = dialog;
    gtk_widget_show_all(dialog);
}

gboolean on_unanswered(gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    shell.close_timer = 0;
    shell.close_unanswered = true;
    ask_close_anyway(shell);
    return G_SOURCE_REMOVE;
}

void stop_waiting(Shell& shell) {
    shell.close_request_pending = false;
    shell.close_unanswered = false;
    if (shell.close_timer != 0) g_source_remove(std::exchange(shell.close_timer, 0));
    dismiss_dialog(shell);
}

}  // namespace

gboolean handle_close_request(Shell& shell) {
    if (shell.close_request_pending) {
        // After "Wait", a further request asks again at once.
        if (shell.close_unanswered) ask_close_anyway(shell);
        return TRUE;
    }
    shell.close_request_pending = true;
    shell.close_timer = g_timeout_add_seconds(kUnansweredSeconds, on_unanswered, &shell);
    shell.dispatch_to_page("close-requested", nullptr, [&shell](std::optional<bool> prevented) {
        stop_waiting(shell);
        if (shell.window == nullptr || prevented.value_or(false)) return;
        // A page that cannot be reached (its process is gone, or it is being loaded again)
        // never saw the request: its recovery copy stays for the next start.
        if (!prevented) shell.forced_close = true;
        gtk_widget_destroy(GTK_WIDGET(shell.window));
    });
    return TRUE;
}

void forget_close_request(Shell& shell) { stop_waiting(shell); }

}  // namespace veltrin::platform
