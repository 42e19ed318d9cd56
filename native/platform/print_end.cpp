// Tells the page when a print operation of the view has ended. WebKitGTK drops its print
// operation right after a cancelled print dialog (without "finished" and without the
// page's "afterprint"), and after "finished" when it printed; the end of the operation
// object is therefore the one moment seen in both cases.

#include "native/platform/shell_state.hpp"

namespace veltrin::platform {

namespace {

constexpr const char* kPrintEndedEvent = "print-ended";

void on_print_operation_gone(gpointer data, GObject*) {
    // The object is going away deep inside WebKit; tell the page from the main loop.
    g_idle_add(
        [](gpointer shell) -> gboolean {
            static_cast<Shell*>(shell)->emit_event(kPrintEndedEvent, nullptr);
            return G_SOURCE_REMOVE;
        },
        data);
}

gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer data) {
    g_object_weak_ref(G_OBJECT(operation), on_print_operation_gone, data);
    return FALSE;  // WebKit shows its own print dialog
}

}  // namespace

void install_print_end_notice(WebKitWebView* view, Shell& shell) {
    g_signal_connect(view, "print", G_CALLBACK(on_print), &shell);
}

}  // namespace veltrin::platform
