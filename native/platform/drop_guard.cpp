// Drops from other programs: files are refused before they can navigate the view or reach
// the page, while text and web links drop into the editor as usual. Whether a drag carries
// files is known only from its data: a file manager and a browser both offer "text/uri-list",
// with file URIs in the one and web addresses in the other. WebKit asks for the data of
// every target it understands before it lets the page see the drag; the URI list of a drag
// that carries files is kept from it, so the page never sees that drag at all, and every
// motion and the drop are refused.

#include <array>
#include <string_view>

#include "native/platform/shell_state.hpp"

namespace veltrin::platform {

namespace {

constexpr const char* kVerdictKey = "veltrin-drop-verdict";
enum Verdict : int { kUnknown = 0, kFiles = 1, kNoFiles = 2 };

// A drag that started outside this program has no source widget here.
bool from_outside(GdkDragContext* context) {
    return gtk_drag_get_source_widget(context) == nullptr;
}

bool offers_uri_list(GdkDragContext* context) {
    const GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
    for (GList* node = gdk_drag_context_list_targets(context); node != nullptr; node = node->next) {
        if (GDK_POINTER_TO_ATOM(node->data) == uri_list) return true;
    }
    return false;
}

Verdict verdict(GdkDragContext* context) {
    const int stored = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(context), kVerdictKey));
    if (stored != kUnknown) return static_cast<Verdict>(stored);
    // Without a URI list a drag cannot carry files.
    return offers_uri_list(context) ? kUnknown : kNoFiles;
}

// A URI that names a web address rather than a file.
bool is_link(const char* uri) {
    static constexpr std::array<std::string_view, 5> kLinkSchemes{"http", "https", "mailto", "tel",
                                                                  "ftp"};
    GCharPtr scheme(g_uri_parse_scheme(uri));
    if (!scheme) return false;
    for (const auto candidate : kLinkSchemes) {
        if (g_ascii_strcasecmp(scheme.get(), std::string(candidate).c_str()) == 0) return true;
    }
    return false;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint,
                           GtkSelectionData* data, guint, guint, gpointer) {
    if (!from_outside(context)) return;
    if (gtk_selection_data_get_target(data) != gdk_atom_intern_static_string("text/uri-list")) {
        return;
    }
    GStrvPtr uris(gtk_selection_data_get_uris(data));
    bool files = false;
    for (gchar** uri = uris.get(); uri != nullptr && *uri != nullptr; ++uri) {
        if (!is_link(*uri)) files = true;
    }
    g_object_set_data(G_OBJECT(context), kVerdictKey, GINT_TO_POINTER(files ? kFiles : kNoFiles));
    if (files) g_signal_stop_emission_by_name(widget, "drag-data-received");
}

gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
    if (!from_outside(context) || verdict(context) != kFiles) return FALSE;
    gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
    return TRUE;
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
    // A drop that comes before its data is refused too: it might carry files.
    if (!from_outside(context) || verdict(context) == kNoFiles) return FALSE;
    gtk_drag_finish(context, FALSE, FALSE, time);
    return TRUE;
}

}  // namespace

void install_drop_guard(WebKitWebView* view) {
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), nullptr);
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
}

}  // namespace veltrin::platform
