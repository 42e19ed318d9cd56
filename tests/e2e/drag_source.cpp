// Test helper: a small window at a given position that offers a file when dragged, like a
// file manager would, or plain text, like another editor would. It prints "drag-begin" when
// a drag starts and "drag-end" or "drag-failed" when it finishes, so a test knows the drag
// really happened.
// Usage: drag_source X Y FILE_URI
//        drag_source X Y --text TEXT
//        drag_source X Y --link URL     (a web link, as a browser offers it: URI list and text)

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string offered_uri;
std::string offered_text;
bool offers_text = false;
bool offers_link = false;

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint info, guint,
                      gpointer) {
    if (offers_text || (offers_link && info == 1)) {
        gtk_selection_data_set_text(data, offered_text.c_str(), -1);
        return;
    }
    const std::string list = offered_uri + "\r\n";
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                           reinterpret_cast<const guchar*>(list.data()),
                           static_cast<gint>(list.size()));
}

void report(const char* what) {
    std::printf("%s\n", what);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    offers_text = argc == 5 && std::string(argv[3]) == "--text";
    offers_link = argc == 5 && std::string(argv[3]) == "--link";
    if (argc != 4 && !offers_text && !offers_link) {
        std::fprintf(stderr, "usage: drag_source X Y FILE_URI | drag_source X Y --text TEXT\n");
        return 2;
    }
    gtk_init(nullptr, nullptr);
    if (offers_text) {
        offered_text = argv[4];
    } else if (offers_link) {
        offered_uri = argv[4];
        offered_text = argv[4];
    } else {
        offered_uri = argv[3];
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drag source");
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
    gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new("drag me"));
    gtk_container_add(GTK_CONTAINER(window), box);

    GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
    if (offers_text || offers_link) {
        GtkTargetList* text_targets = gtk_target_list_new(nullptr, 0);
        if (offers_link) gtk_target_list_add_uri_targets(text_targets, 0);
        gtk_target_list_add_text_targets(text_targets, 1);
        gtk_drag_source_set_target_list(box, text_targets);
        gtk_target_list_unref(text_targets);
    }
    g_signal_connect(box, "drag-data-get", G_CALLBACK(on_drag_data_get), nullptr);
    g_signal_connect(
        box, "drag-begin",
        G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) { report("drag-begin"); }), nullptr);
    g_signal_connect(box, "drag-end",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) { report("drag-end"); }),
                     nullptr);
    g_signal_connect(
        box, "drag-failed",
        G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkDragResult, gpointer) -> gboolean {
            report("drag-failed");
            return FALSE;
        }),
        nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    report("ready");
    gtk_main();
    return 0;
}
