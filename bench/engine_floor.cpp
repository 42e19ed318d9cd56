// The engine floor of the start-up benchmarks: the least a WebKitGTK program can do to show
// text, measured in the same run as veltrin. One 1100x750 window, one web view, one line of
// text served from the veltrin:// scheme (or the page of a folder, below); the page reports
// when that text is in the DOM and when the frame after it has been rendered, and the
// program prints both as wall-clock milliseconds ("content <ms> painted <ms>") on its
// standard output, then keeps running until it is ended (so its idle memory can be read).
//
//   engine_floor                    bare engine: WebKit's default settings
//   engine_floor --editor-settings  the web settings veltrin uses (web_settings.cpp)
//   engine_floor --policy-only      bare, except veltrin's hardware-acceleration choice
//   engine_floor --keep-policy      veltrin's web settings, except the hardware-acceleration
//                                   choice (WebKit's default policy)
//   engine_floor --noop             loads the same libraries and exits at once
//   engine_floor --page DIR         shows DIR/index.html: veltrin://localhost/<path> answers
//                                   DIR/<path>, each file read whole and handed to WebKit as
//                                   one GBytes (the page posts its own "content ... painted"
//                                   line to the "floor" message handler)
//   engine_floor --page DIR --file-url   the same page loaded from file://DIR/index.html

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "native/platform/gobject_ptr.hpp"
#include "native/platform/web_settings.hpp"

namespace {

using veltrin::platform::GBytesPtr;
using veltrin::platform::GCharPtr;
using veltrin::platform::GErrorPtr;
using veltrin::platform::GObjectPtr;

constexpr std::string_view kPage = R"HTML(<!doctype html>
<html><head><meta charset="UTF-8"><title>floor</title></head>
<body><p>The engine floor: one line of text.</p>
<script>
  const content = performance.now();
  requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      const wall = (t) => performance.timeOrigin + t;
      window.webkit.messageHandlers.floor.postMessage(
        'content ' + wall(content).toFixed(1) + ' painted ' + wall(performance.now()).toFixed(1));
    };
    channel.port2.postMessage(null);
  });
</script></body></html>
)HTML";

std::string_view content_type(std::string_view path) {
    if (path.ends_with(".js")) return "text/javascript";
    if (path.ends_with(".css")) return "text/css";
    if (path.ends_with(".woff2")) return "font/woff2";
    if (path.ends_with(".png")) return "image/png";
    return "text/html";
}

// The folder the page comes from; empty: the built-in line of text.
struct PageSource {
    std::string dir;
};

void answer_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto& source = *static_cast<const PageSource*>(data);
    if (source.dir.empty()) {
        GBytesPtr bytes(g_bytes_new_static(kPage.data(), kPage.size()));
        GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
        webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(kPage.size()),
                                         "text/html");
        return;
    }
    const std::string path = webkit_uri_scheme_request_get_path(request);
    const std::string file = source.dir + (path == "/" ? "/index.html" : path);
    char* contents = nullptr;
    gsize length = 0;
    GError* raw_error = nullptr;
    if (!g_file_get_contents(file.c_str(), &contents, &length, &raw_error)) {
        GErrorPtr error(raw_error);
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    GBytesPtr bytes(g_bytes_new_take(contents, length));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    const std::string type(content_type(file));
    webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(length),
                                     type.c_str());
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    std::printf("%s\n", text);
    std::fflush(stdout);
    g_free(text);
}

}  // namespace

int main(int argc, char** argv) {
    bool editor_settings = false;
    bool policy_only = false;
    bool keep_policy = false;
    bool file_url = false;
    PageSource source;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--noop") return 0;
        if (option == "--page" && i + 1 < argc) source.dir = argv[++i];
        if (option == "--file-url") file_url = true;
        if (option == "--editor-settings") editor_settings = true;
        if (option == "--keep-policy") editor_settings = keep_policy = true;
        if (option == "--policy-only") policy_only = true;
    }
    gtk_init(&argc, &argv);

    GObjectPtr<WebKitWebContext> context(editor_settings
                                             ? veltrin::platform::new_editor_web_context()
                                             : webkit_web_context_new_ephemeral());
    webkit_web_context_register_uri_scheme(context.get(), "veltrin", answer_request, &source,
                                           nullptr);
    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    g_signal_connect(content.get(), "script-message-received::floor", G_CALLBACK(on_message),
                     nullptr);
    webkit_user_content_manager_register_script_message_handler(content.get(), "floor");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1100, 750);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                              "user-content-manager", content.get(), nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    const auto default_policy = webkit_settings_get_hardware_acceleration_policy(settings);
    if (editor_settings) veltrin::platform::apply_editor_settings(settings);
    if (keep_policy) webkit_settings_set_hardware_acceleration_policy(settings, default_policy);
    if (policy_only && veltrin::platform::prefers_software_rendering()) {
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    if (file_url && !source.dir.empty()) {
        // Module scripts of a file:// page load only with access between file URLs.
        webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
        GCharPtr uri(g_filename_to_uri((source.dir + "/index.html").c_str(), nullptr, nullptr));
        webkit_web_view_load_uri(view, uri.get());
    } else {
        webkit_web_view_load_uri(view, "veltrin://localhost/index.html");
    }
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
