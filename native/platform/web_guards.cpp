// Keeps the view on the app's own page: only veltrin:// is ever loaded in it, and only once:
// after the entry page has loaded, every further load of the main page is refused, reloads
// included, since a reload would empty the editor without a question. The one exception is
// the shell's own restart of the page after its web process ended. Web addresses go to the
// default application. The context menu and outside drops have guards of their own.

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

// The address without its fragment.
std::string_view without_fragment(std::string_view address) {
    return address.substr(0, address.find('#'));
}

// Whether a navigation to a veltrin:// address may load. Only the entry page's first load
// and the shell's restart of the page pass; a move to another fragment of the loaded page
// stays inside that page and passes too.
bool may_load_page(Shell& shell, WebKitWebView* view, WebKitNavigationAction* action,
                   std::string_view address) {
    if (!shell.entry_loaded || shell.page_restart_allowed) {
        shell.entry_loaded = true;
        shell.page_restart_allowed = false;
        return true;
    }
    const char* current = webkit_web_view_get_uri(view);
    return current != nullptr && address.find('#') != std::string_view::npos &&
           webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_RELOAD &&
           without_fragment(address) == without_fragment(current);
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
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

    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        if ((scheme_name == "veltrin" && may_load_page(shell, view, action, address)) ||
            address == "about:blank" || address == "about:srcdoc") {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
    }
    if (is_handed_to_desktop(scheme_name)) open_with_default_application(address, nullptr);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

}  // namespace

void install_web_guards(WebKitWebView* view, Shell& shell) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
    install_menu_guard(view);
    install_drop_guard(view);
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
