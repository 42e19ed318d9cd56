#pragma once

#include <string>
#include <string_view>

#include "native/platform_win/webview2.hpp"

namespace veltrin::platform {

// The page's origin: a reserved name that no network resolves; every request to it is
// answered from the asset table.
inline constexpr std::wstring_view kOrigin = L"https://veltrin.invalid";

// Whether an address lies in the page's origin.
bool is_own_page(std::string_view uri);

// A text the web view handed over (its memory is freed here), as UTF-8.
std::string take_string(LPWSTR text);

// Keeps the view on the built-in page, loaded once (`entry_loaded` records that it started),
// hands web addresses to the default application, never opens a second window and refuses
// every permission.
void install_guards(wv2::ICoreWebView2* view, bool& entry_loaded);

}  // namespace veltrin::platform
