#pragma once

#include <array>
#include <optional>
#include <string>

#include "native/platform_win/webview2.hpp"
#include "native/result.hpp"

namespace veltrin::platform {

// A runtime version, "major.minor.build.patch".
using RuntimeVersion = std::array<unsigned long, 4>;

// The oldest runtime whose interfaces are the ones this program calls (the first stable
// WebView2 release).
inline constexpr RuntimeVersion kMinimumRuntime = {86, 0, 616, 0};

// An installed Microsoft Edge WebView2 Runtime: its version folder and the library in it
// that creates environments.
struct WebViewRuntime {
    std::wstring folder;
    std::wstring library;  // <folder>\EBWebView\x64\EmbeddedBrowserWebView.dll
    RuntimeVersion version{};
};

// The four numbers of a version text, or nothing when it is not one.
std::optional<RuntimeVersion> parse_runtime_version(std::wstring_view text);

// The runtime a registered version folder holds, when its name is a version at least
// kMinimumRuntime (the library file is not looked at).
std::optional<WebViewRuntime> runtime_in_folder(std::wstring folder);

// The runtime as its updater registers it: the version folder in the EBWebView value of
// SOFTWARE\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5} in the
// 32-bit registry view, per machine first, then per user; a folder that is too old or whose
// library is missing is passed over. Fails with a text for the user when none is usable. The
// start-up check and the loader both use this search.
Result<WebViewRuntime> installed_web_view_runtime();

// Microsoft's WebView2Loader.dll beside the program, when it is there: it is used instead of
// the search above.
std::optional<std::wstring> loader_beside_program();

// Starts creating the web view environment with its data in `user_data_folder`; `handler`
// receives it (or the error). Goes through WebView2Loader.dll when it is beside the program,
// otherwise loads the installed runtime's library and calls it directly.
Result<Nothing> create_web_view_environment(
    const std::wstring& user_data_folder,
    wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// The text of the message box shown when the runtime is missing.
std::string missing_runtime_text();

}  // namespace veltrin::platform
