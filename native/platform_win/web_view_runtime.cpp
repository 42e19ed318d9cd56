#include "native/platform_win/web_view_runtime.hpp"

#include <windows.h>

#include "native/files/wide_win.hpp"

namespace veltrin::platform {
namespace {

constexpr wchar_t kClientKey[] =
    L"Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// The "pv" value under SOFTWARE\<kClientKey> of `root`, or "" when there is none.
std::wstring recorded_version(HKEY root, const std::wstring& software, REGSAM view) {
    const std::wstring key = software + L"\\" + kClientKey;
    wchar_t value[128] = {};
    DWORD size = sizeof value;
    if (::RegGetValueW(root, key.c_str(), L"pv", RRF_RT_REG_SZ | view, nullptr, value, &size) !=
        ERROR_SUCCESS) {
        return {};
    }
    return value;
}

}  // namespace

Result<std::string> installed_web_view_runtime() {
    // An updater that removed the runtime may leave the key with an empty or null version.
    const auto usable = [](const std::wstring& version) {
        return !version.empty() && version != L"0.0.0.0";
    };
    for (const auto& version :
         {recorded_version(HKEY_LOCAL_MACHINE, L"SOFTWARE", RRF_SUBKEY_WOW6432KEY),
          recorded_version(HKEY_LOCAL_MACHINE, L"SOFTWARE", RRF_SUBKEY_WOW6464KEY),
          recorded_version(HKEY_CURRENT_USER, L"Software", 0)}) {
        if (usable(version)) return win::from_wide(version);
    }
    return fail("the Microsoft Edge WebView2 Runtime is not installed");
}

std::string missing_runtime_text() {
    return "veltrin shows its window with the Microsoft Edge WebView2 Runtime, which is not "
           "installed on this computer.\n\nInstall the Evergreen WebView2 Runtime from "
           "https://developer.microsoft.com/microsoft-edge/webview2/ and start veltrin again.";
}

}  // namespace veltrin::platform
