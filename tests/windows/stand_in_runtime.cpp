// Stands in for the WebView2 runtime's EmbeddedBrowserWebView.dll in the start-up tests: its
// entry point appends one JSON line about the call (this library's own path, the arguments)
// to the file named by VELTRIN_STAND_IN_LOG, then reports, a moment later on the caller's
// thread as the runtime does, that the browser could not be started.

#include <unknwn.h>
#include <windows.h>

#include <string>

// The environment completion handler's one method after IUnknown's three. Outside the
// anonymous namespace: there the compiler would take it that nothing implements it.
struct EnvironmentCompletedHandler : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, IUnknown* environment) = 0;
};

namespace {

IUnknown* pending_handler = nullptr;

std::string utf8(const wchar_t* text) {
    if (text == nullptr) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

void append_to_log(const std::string& line) {
    wchar_t log[MAX_PATH] = {};
    if (::GetEnvironmentVariableW(L"VELTRIN_STAND_IN_LOG", log, MAX_PATH) == 0) return;
    const HANDLE file = ::CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    ::CloseHandle(file);
}

void CALLBACK report_failure(HWND, UINT, UINT_PTR timer, DWORD) {
    ::KillTimer(nullptr, timer);
    if (pending_handler == nullptr) return;
    auto* handler = static_cast<EnvironmentCompletedHandler*>(pending_handler);
    pending_handler = nullptr;
    handler->Invoke(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), nullptr);
    handler->Release();
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(BOOL join_running, int runtime_kind,
                                                PCWSTR user_data_folder, IUnknown* options,
                                                IUnknown* handler) {
    wchar_t own_path[MAX_PATH] = {};
    HMODULE self = nullptr;
    ::GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&report_failure), &self);
    ::GetModuleFileNameW(self, own_path, MAX_PATH);
    append_to_log("{\"library\":" + json_string(utf8(own_path)) + ",\"join\":" +
                  std::to_string(join_running) + ",\"kind\":" + std::to_string(runtime_kind) +
                  ",\"data\":" + json_string(utf8(user_data_folder)) +
                  ",\"options\":" + (options != nullptr ? "true" : "false") +
                  ",\"handler\":" + (handler != nullptr ? "true" : "false") + "}\n");
    if (handler == nullptr) return E_POINTER;
    handler->AddRef();
    pending_handler = handler;
    ::SetTimer(nullptr, 0, 50, report_failure);
    return S_OK;
}
