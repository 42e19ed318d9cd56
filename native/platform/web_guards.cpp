// Keeps the view on the app's own page: only veltrin:// is ever loaded in it, web addresses
// go to the default application, and files dragged in from outside are refused before they
// can navigate the view or reach the page.

#include <array>
#include <string_view>

#include "native/platform/shell_state.hpp"

namespace veltrin::platform {

namespace {

bool is_handed_to_desktop(std::string_view scheme) {
    static constexpr std::array<std::string_view, 4> kSchemes{"http", "https", "mailto", "tel"};
    for (const auto candidate : kSchemes) {
        if (scheme == candidate) return true;
    }
    return false;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;  // responses keep WebKit's own handling
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string address = uri != nullptr ? uri : "";
    GCharPtr scheme(g_uri_parse_scheme(address.c_str()));
    const std::string_view scheme_name = scheme ? scheme.get() : "";

    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        (scheme_name == "veltrin" || address == "about:blank" || address == "about:srcdoc")) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    if (is_handed_to_desktop(scheme_name)) open_with_default_application(address, nullptr);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// A drag that started outside this program has no source widget here.
bool from_outside(GdkDragContext* context) {
    return gtk_drag_get_source_widget(context) == nullptr;
}

gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
    if (!from_outside(context)) return FALSE;
    gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
    return TRUE;
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
    if (!from_outside(context)) return FALSE;
    gtk_drag_finish(context, FALSE, FALSE, time);
    return TRUE;
}

}  // namespace

void install_web_guards(WebKitWebView* view, Shell& shell) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), &shell);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), &shell);
}

void open_with_default_application(const std::string& target,
                                   std::function<void(Result<Nothing>)> done) {
    std::string uri = target;
    GCharPtr scheme(g_uri_parse_scheme(target.c_str()));
    if (!scheme) {
        // A path, absolute or relative to the working folder.
        GObjectPtr<GFile> file(g_file_new_for_path(target.c_str()));
        GCharPtr file_uri(g_file_get_uri(file.get()));
        uri = file_uri.get();
    }
    auto callback = std::make_unique<std::function<void(Result<Nothing>)>>(std::move(done));
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(Result<Nothing>)>> done(
                static_cast<std::function<void(Result<Nothing>)>*>(data));
            GErrorOut error;
            const bool launched = g_app_info_launch_default_for_uri_finish(result, error.out());
            if (!*done) return;
            if (launched) {
                (*done)(Nothing{});
            } else {
                (*done)(fail(error.message()));
            }
        },
        callback.release());
}

}  // namespace veltrin::platform
