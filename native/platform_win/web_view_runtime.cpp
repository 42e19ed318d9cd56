// Finding the installed WebView2 runtime and creating its environment without Microsoft's
// loader library: the runtime's updater records the folder of the installed version, and
// the library there creates environments through an entry point of its own.

#include "native/platform_win/web_view_runtime.hpp"

#include <windows.h>

#include "native/files/system_error.hpp"
#include "native/files/wide_win.hpp"

namespace veltrin::platform {
namespace {

// Relative to the root key, so one path serves both a machine-wide and a per-user installation.
constexpr wchar_t kClientStateKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
// Relative to the runtime's version folder; runtime_in_folder joins the two.
constexpr wchar_t kLibrary[] = L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";

// The runtime kind the library's entry point takes for an installed (Evergreen) runtime.
constexpr int kInstalledRuntime = 0;

// The library's entry point: whether to join a browser process already running for the same
// data folder, the runtime kind, the data folder, the options, the completion handler.
using CreateEnvironmentInternal = HRESULT(STDMETHODCALLTYPE*)(
    BOOL join_running, int runtime_kind, PCWSTR user_data_folder, IUnknown* options,
    wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// The EBWebView value of `root`'s client state key in the 32-bit view, or "".
std::wstring registered_folder(HKEY root) {
    // The first call asks only for the size, in bytes with the terminator, and the second fills
    // the buffer. A value that is missing, of another type or grown between the calls reads as
    // empty.
    DWORD size = 0;
    constexpr DWORD kFlags = RRF_RT_REG_SZ | RRF_SUBKEY_WOW6432KEY;
    if (::RegGetValueW(root, kClientStateKey, L"EBWebView", kFlags, nullptr, nullptr, &size) !=
            ERROR_SUCCESS ||
        size < sizeof(wchar_t)) {
        return {};
    }
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (::RegGetValueW(root, kClientStateKey, L"EBWebView", kFlags, nullptr, value.data(), &size) !=
        ERROR_SUCCESS) {
        return {};
    }
    // Cuts the terminator off: ten characters arrive as 22 bytes, fill 11 places and end as 10. A
    // null left at the end would make parse_runtime_version refuse the folder's name.
    value.resize(::wcsnlen(value.c_str(), value.size()));
    return value;
}

bool is_file(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring program_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A path that does not fit is cut and the returned length equals the buffer size, so only
        // a smaller length is a whole path; otherwise the buffer doubles, 260 to 520 and on.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    // The trailing backslash stays, so a file name can be appended directly.
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

// A library that stays loaded for the rest of the process: the runtime's objects live in it.
HMODULE load_for_good(const std::wstring& path) {
    // Its own dependencies are found in its folder.
    return ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// `Function` must match the export's real signature and calling convention, which nothing checks
// here. A missing export comes back as null, and callers test for it before calling.
template <typename Function>
Function entry_point(HMODULE library, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}

std::string version_text(const RuntimeVersion& version) {
    return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." +
           std::to_string(version[2]) + "." + std::to_string(version[3]);
}

}  // namespace

// Accepts exactly as many dot-separated numbers as RuntimeVersion holds: 120.0.2210.91 gives 120,
// 0, 2210 and 91. Empty parts, signs, spaces and suffixes are refused.
std::optional<RuntimeVersion> parse_runtime_version(std::wstring_view text) {
    RuntimeVersion version{};
    std::size_t part = 0;
    bool digits = false;
    for (const wchar_t c : text) {
        if (c == L'.') {
            // A dot must follow a digit, and one that would open a part past the last is refused
            // before the index is used.
            if (!digits || ++part == version.size()) return std::nullopt;
            digits = false;
        } else if (c >= L'0' && c <= L'9') {
            // Checked before multiplying, so a part reaches at most 9,999,999 and cannot overflow;
            // the eighth digit of 12345678 is refused because 1234567 is already over the limit.
            if (version[part] > 999'999) return std::nullopt;
            version[part] = version[part] * 10 + static_cast<unsigned long>(c - L'0');
            digits = true;
        } else {
            return std::nullopt;
        }
    }
    // Catches text that ends early or on a dot, such as 120.0.2210 or 120.0.2210.
    if (!digits || part != version.size() - 1) return std::nullopt;
    return version;
}

// The version is read from the folder's last name, so trailing separators go first; with them that
// name would be empty. Whether the library exists is left to the caller.
std::optional<WebViewRuntime> runtime_in_folder(std::wstring folder) {
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    const auto name_start = folder.find_last_of(L"\\/");
    if (name_start == std::wstring::npos) return std::nullopt;
    const auto version = parse_runtime_version(std::wstring_view(folder).substr(name_start + 1));
    // Parts compare as numbers from the left, so 99 ranks below 120, which a text comparison would
    // reverse.
    if (!version || *version < kMinimumRuntime) return std::nullopt;
    return WebViewRuntime{folder, folder + L"\\" + kLibrary, *version};
}

Result<WebViewRuntime> installed_web_view_runtime() {
    std::string passed_over;
    // The machine-wide entry is tried before the user's, and the first usable one wins. An
    // unusable entry does not end the search; it adds a line to the error saying why it was passed
    // over.
    for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        const std::wstring folder = registered_folder(root);
        if (folder.empty()) continue;
        const auto runtime = runtime_in_folder(folder);
        if (runtime && is_file(runtime->library)) return *runtime;
        passed_over.append("\n").append(win::from_wide(folder));
        if (runtime) {
            passed_over.append(" has no ").append(win::from_wide(kLibrary));
        } else {
            passed_over.append(" is not a runtime version from ")
                .append(version_text(kMinimumRuntime))
                .append(" on");
        }
    }
    return fail("the Microsoft Edge WebView2 Runtime is not installed" + passed_over);
}

std::optional<std::wstring> loader_beside_program() {
    const std::wstring folder = program_folder();
    if (folder.empty()) return std::nullopt;
    const std::wstring loader = folder + L"WebView2Loader.dll";
    if (!is_file(loader)) return std::nullopt;
    return loader;
}

// Success means only that creation has started; the environment, or a later failure, reaches
// `handler`.
Result<Nothing> create_web_view_environment(
    const std::wstring& user_data_folder,
    wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    const auto hresult_failure = [](const std::string& what, HRESULT error) {
        return fail(what + ": " + system_error_text(static_cast<unsigned long>(error)));
    };
    // A loader beside the program decides alone: if it cannot be loaded or fails, the error is
    // returned without trying the registered runtime.
    if (const auto loader_path = loader_beside_program()) {
        const HMODULE loader = load_for_good(*loader_path);
        if (loader == nullptr) {
            return fail("cannot load " + win::from_wide(*loader_path) + ": " +
                        system_error_text(::GetLastError()));
        }
        const auto create = entry_point<wv2::CreateEnvironmentWithOptions>(
            loader, "CreateCoreWebView2EnvironmentWithOptions");
        if (create == nullptr) {
            return fail(win::from_wide(*loader_path) +
                        " has no CreateCoreWebView2EnvironmentWithOptions");
        }
        // The first null leaves finding the browser to the loader, the second takes the default
        // options.
        const HRESULT started = create(nullptr, user_data_folder.c_str(), nullptr, handler);
        if (FAILED(started)) return hresult_failure("the WebView2 loader failed", started);
        return Nothing{};
    }
    auto runtime = installed_web_view_runtime();
    if (!runtime) return fail(runtime.error());
    const HMODULE library = load_for_good(runtime.value().library);
    if (library == nullptr) {
        return fail("cannot load " + win::from_wide(runtime.value().library) + ": " +
                    system_error_text(::GetLastError()));
    }
    // This export takes two leading arguments the public loader function lacks, hence its own
    // function type.
    const auto create = entry_point<CreateEnvironmentInternal>(
        library, "CreateWebViewEnvironmentWithOptionsInternal");
    if (create == nullptr) {
        return fail(win::from_wide(runtime.value().library) +
                    " has no CreateWebViewEnvironmentWithOptionsInternal");
    }
    const HRESULT started =
        create(TRUE, kInstalledRuntime, user_data_folder.c_str(), nullptr, handler);
    if (FAILED(started)) {
        return hresult_failure(
            "the WebView2 Runtime " + version_text(runtime.value().version) + " did not start",
            started);
    }
    return Nothing{};
}

// Text for the user's message box; the detailed reason travels separately in the error of
// installed_web_view_runtime.
std::string missing_runtime_text() {
    return "veltrin shows its window with the Microsoft Edge WebView2 Runtime, which is not "
           "installed on this computer.\n\nInstall the Evergreen WebView2 Runtime from "
           "https://developer.microsoft.com/microsoft-edge/webview2/ and start veltrin again.";
}

}  // namespace veltrin::platform
