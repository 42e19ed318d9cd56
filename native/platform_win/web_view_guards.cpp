// The guards the Linux build has, in their WebView2 form: only the built-in page is ever shown,
// once; web addresses go to the default application; no second window and no permission.

#include "native/platform_win/web_view_guards.hpp"

#include <objbase.h>
#include <shellapi.h>

#include "native/files/wide_win.hpp"
#include "native/platform_win/com_object.hpp"

namespace veltrin::platform {
namespace {

using namespace wv2;

bool is_web_address(std::string_view uri) {
    return uri.starts_with("http://") || uri.starts_with("https://") ||
           uri.starts_with("mailto:") || uri.starts_with("tel:");
}

void open_externally(const std::string& uri) {
    ::ShellExecuteW(nullptr, L"open", win::to_wide(uri).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

bool is_own_page(std::string_view uri) {
    const std::string origin = win::from_wide(kOrigin);
    return uri.starts_with(origin + "/") || uri == origin;
}

std::string take_string(LPWSTR text) {
    if (text == nullptr) return {};
    std::string out = win::from_wide(text);
    ::CoTaskMemFree(text);
    return out;
}

void install_guards(ICoreWebView2* view, bool& entry_loaded) {
    EventRegistrationToken token{};
    // The view shows the built-in page and nothing else, and loads it once: a reload would
    // empty the editor without a question. A web address asked for by a click or a script
    // goes to the default application; anything else is refused.
    view->add_NavigationStarting(
        make_callback<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                      ICoreWebView2NavigationStartingEventArgs*>(
            kNavigationStartingHandler,
            [&entry_loaded](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                LPWSTR raw = nullptr;
                args->get_Uri(&raw);
                const std::string uri = take_string(raw);
                if (is_own_page(uri) && !entry_loaded) {
                    entry_loaded = true;
                    return S_OK;
                }
                args->put_Cancel(TRUE);
                if (is_web_address(uri) && !is_own_page(uri)) open_externally(uri);
                return S_OK;
            })
            .get(),
        &token);
    // Frames inside the page: the page's own files and blank frames only.
    view->add_FrameNavigationStarting(
        make_callback<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                      ICoreWebView2NavigationStartingEventArgs*>(
            kNavigationStartingHandler,
            [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                LPWSTR raw = nullptr;
                args->get_Uri(&raw);
                const std::string uri = take_string(raw);
                if (is_own_page(uri) || uri.starts_with("about:")) return S_OK;
                args->put_Cancel(TRUE);
                if (is_web_address(uri)) open_externally(uri);
                return S_OK;
            })
            .get(),
        &token);
    view->add_NewWindowRequested(
        make_callback<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                      ICoreWebView2NewWindowRequestedEventArgs*>(
            kNewWindowRequestedHandler,
            [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                LPWSTR raw = nullptr;
                args->get_Uri(&raw);
                const std::string uri = take_string(raw);
                args->put_Handled(TRUE);  // no second window, ever
                if (is_web_address(uri)) open_externally(uri);
                return S_OK;
            })
            .get(),
        &token);
    view->add_PermissionRequested(
        make_callback<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
                      ICoreWebView2PermissionRequestedEventArgs*>(
            kPermissionRequestedHandler,
            [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
                args->put_State(kPermissionDeny);
                return S_OK;
            })
            .get(),
        &token);
}

}  // namespace veltrin::platform
