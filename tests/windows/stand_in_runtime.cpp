// Stands in for the WebView2 runtime's EmbeddedBrowserWebView.dll in the start-up tests. Its
// entry point appends a JSON line about the call (this library's own path, the arguments) to
// the file named by VELTRIN_STAND_IN_LOG. Then, a moment later on the caller's thread as the
// runtime does it, either it reports that the browser could not be started, or (with
// VELTRIN_STAND_IN_OBJECTS set) it hands back stand-in objects and plays a short session
// against the shell, logging what the shell did: the bridge script is added, the entry page
// is navigated to and served, a message of the page is answered, other navigations are
// refused, the renderer ends and the page is loaded again once, and the window is closed.

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/windows/stand_in_interfaces.hpp"

namespace veltrin::stand_in {
namespace {

// Converts in two passes: the first asks for the size, the second writes. Because the length is
// given as -1, the size counts the terminator: L"ab" gives 3, so the string is made 2 long and the
// terminator lands on the string's own. Null gives an empty string, and so does a failed
// conversion, whose size is 0.
std::string utf8(const wchar_t* text) {
    if (text == nullptr) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

// Builds a quoted JSON string. Quotes and backslashes get a backslash in front and control
// characters are dropped, so a log line cannot be split: C:\a becomes "C:\\a", and a newline
// vanishes.
std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        // The cast matters for UTF-8: where char is signed, bytes from 0x80 up are negative and
        // would be dropped as control characters.
        if (static_cast<unsigned char>(c) < 0x20) continue;
        out += c;
    }
    return out + "\"";
}

// Opens and closes the file for each line, so what was logged stays on disk even if the process
// ends abruptly. Without the variable, or when the file cannot be opened, the line is dropped
// without a word and the session goes on.
void append_to_log(const std::string& line) {
    wchar_t log[MAX_PATH] = {};
    if (::GetEnvironmentVariableW(L"VELTRIN_STAND_IN_LOG", log, MAX_PATH) == 0) return;
    // Access for appending alone makes Windows write at the end of the file, and OPEN_ALWAYS
    // creates it on the first line and keeps it afterwards.
    const HANDLE file = ::CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    // The line break is joined on beforehand so that one WriteFile call carries the whole line.
    const std::string text = line + "\n";
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
}

// Copies text into memory from the COM task allocator, since WebView2 callers free returned
// strings with CoTaskMemFree. The extra character is the terminator: L"ab" takes 3 characters, or
// 6 bytes. Gives null if the allocation fails.
wchar_t* task_string(const std::wstring& text) {
    auto* out = static_cast<wchar_t*>(::CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (out != nullptr) ::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return out;
}

// Work run later on this thread, by the timer each piece was given.
std::map<UINT_PTR, std::function<void()>>& later() {
    // Made on first use and shared by after, which adds entries, and run_later, which takes them
    // out. It has no lock: both run on the thread that owns the timers.
    static std::map<UINT_PTR, std::function<void()>> work;
    return work;
}

// Runs one piece of work once. A Windows timer repeats until it is killed, so that comes first.
void CALLBACK run_later(HWND, UINT, UINT_PTR timer, DWORD) {
    ::KillTimer(nullptr, timer);
    const auto found = later().find(timer);
    // A timer message that was already queued when its timer was killed can still arrive; its
    // entry is gone by then.
    if (found == later().end()) return;
    // Moved out and erased before it runs, because the work may call after itself. Windows may
    // give the new timer the id just freed, and erasing afterwards would then throw away the new
    // work.
    auto work = std::move(found->second);
    later().erase(found);
    work();
}

// Without a window SetTimer picks the id, which becomes the key. The work runs when this thread
// dispatches messages, so it never starts inside the call that scheduled it, and a thread that
// stops pumping messages stops the session.
void after(UINT ms, std::function<void()> work) {
    later()[::SetTimer(nullptr, 0, ms, run_later)] = std::move(work);
}

// Replaces the reference held in slot. The new object is counted before the old one is released,
// so storing the same object again cannot delete it in between. A null object just empties the
// slot.
template <typename T>
void keep(T*& slot, T* object) {
    if (object != nullptr) object->AddRef();
    if (slot != nullptr) slot->Release();
    slot = object;
}

// Keeps what log_response prints: the status, the headers and the body's length, without the body
// itself.
struct Response : Counted<IUnknown> {
    int status = 0;
    std::string headers;
    ULONGLONG size = 0;
};

struct Request : StubWebResourceRequest {
    std::wstring uri;
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
        *out = task_string(uri);
        return S_OK;
    }
};

struct ResourceArgs;
// Declared ahead because Deferral refers to ResourceArgs and ResourceArgs creates a Deferral.
// Deferral's destructor is defined further down for the same reason: it needs the complete type.
void log_response(const ResourceArgs& args);

// Logs the answer once the shell completes a request it answers later.
struct Deferral : StubDeferral {
    // Holds the reference that GetDeferral took; the destructor gives it back.
    ResourceArgs* args = nullptr;
    ~Deferral() override;
    // Logs whatever response is set at this moment, so put_Response has to come before Complete.
    // Without one the line shows status 0.
    HRESULT STDMETHODCALLTYPE Complete() override {
        log_response(*args);
        return S_OK;
    }
};

// Owns one reference to the request, the one from new, and one to the response once it is set.
struct ResourceArgs : StubWebResourceRequestedEventArgs {
    Request* request = nullptr;
    IUnknown* response = nullptr;
    ~ResourceArgs() override {
        if (request != nullptr) request->Release();
        if (response != nullptr) response->Release();
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override {
        auto* deferral = new Deferral();
        deferral->args = this;
        // Keeps the arguments alive after View::request lets go. The count goes from 1 to 2 here,
        // back to 1 when request releases its own, and to 0 when the deferral is destroyed.
        AddRef();
        *out = deferral;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
        request->AddRef();
        *out = request;
        return S_OK;
    }
    // A second response replaces the first, which keep releases.
    HRESULT STDMETHODCALLTYPE put_Response(IUnknown* value) override {
        keep(response, value);
        return S_OK;
    }
};

struct NavigationArgs : StubNavigationStartingEventArgs {
    std::wstring uri;
    // Starts as FALSE, so a handler that does not touch it has allowed the navigation.
    BOOL cancel = FALSE;
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
        *out = task_string(uri);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
        cancel = value;
        return S_OK;
    }
};

struct MessageArgs : StubWebMessageReceivedEventArgs {
    std::wstring source, json;
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override {
        *out = task_string(source);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* out) override {
        *out = task_string(json);
        return S_OK;
    }
};

struct FailureArgs : StubProcessFailedEventArgs {
    int kind = 0;
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(int* out) override {
        *out = kind;
        return S_OK;
    }
};

// Accepts these setters without storing the values. Settings not listed here fall back to the
// stub's E_NOTIMPL.
struct Settings : StubSettings {
#define VELTRIN_ACCEPT(name) \
    HRESULT STDMETHODCALLTYPE name(BOOL) override { return S_OK; }
    VELTRIN_ACCEPT(put_IsScriptEnabled)
    VELTRIN_ACCEPT(put_IsWebMessageEnabled)
    VELTRIN_ACCEPT(put_IsStatusBarEnabled)
    VELTRIN_ACCEPT(put_AreDevToolsEnabled)
    VELTRIN_ACCEPT(put_AreHostObjectsAllowed)
    VELTRIN_ACCEPT(put_IsZoomControlEnabled)
#undef VELTRIN_ACCEPT
};

// Plays the browser's side of the session. It keeps the shell's handlers as they are registered
// and later invokes them from timers, so the handlers for navigation, resources, messages and
// failures must all be registered before the session reaches them.
struct View : StubView {
    ICoreWebView2NavigationStartingEventHandler* navigation = nullptr;
    ICoreWebView2WebResourceRequestedEventHandler* resources = nullptr;
    ICoreWebView2WebMessageReceivedEventHandler* messages = nullptr;
    ICoreWebView2ProcessFailedEventHandler* failures = nullptr;
    std::vector<std::wstring> filters;
    bool script_added = false, script_ready = false;
    // The first count tells the first load from the one after the renderer ended; the second is
    // logged once the page's messages had time to be answered.
    int navigations = 0, replies = 0;
    HWND parent = nullptr;
    IUnknown* environment = nullptr;  // not held: the environment holds the view

    // Makes a new object on each call, and its first reference passes to the caller.
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
        *out = new Settings();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(
        ICoreWebView2NavigationStartingEventHandler* handler, Token* token) override {
        keep(navigation, handler);
        token->value = 1;
        return S_OK;
    }
    // This handler is not kept, nor are those for new windows and permissions: the session does
    // not raise these events, so a token is answer enough. The tokens run from 1 to 7, one for
    // each event.
    HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(
        ICoreWebView2NavigationStartingEventHandler*, Token* token) override {
        token->value = 2;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler*,
                                                     Token* token) override {
        token->value = 3;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler*,
                                                      Token* token) override {
        token->value = 4;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                Token* token) override {
        keep(failures, handler);
        token->value = 5;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
        ICoreWebView2WebResourceRequestedEventHandler* handler, Token* token) override {
        keep(resources, handler);
        token->value = 6;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
        ICoreWebView2WebMessageReceivedEventHandler* handler, Token* token) override {
        keep(messages, handler);
        token->value = 7;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                            WebResourceContext) override {
        filters.emplace_back(uri);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
        script_added = true;
        // Logs the first 40 bytes of the script and the number of Navigate calls so far; 0 shows
        // that the script was added before any navigation.
        append_to_log("{\"script\":" + json_string(utf8(script).substr(0, 40)) +
                      ",\"navigations_before\":" + std::to_string(navigations) + "}");
        // The handler is used after this call has returned, so it needs a reference of its own
        // until the timer has run.
        handler->AddRef();
        // Ready a while later: a navigation before then would miss it.
        after(300, [this, handler] {
            // Set before the handler is told, so that a Navigate made from inside the callback is
            // already logged as ready.
            script_ready = true;
            handler->Invoke(S_OK, L"script-1");
            handler->Release();
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
        ++replies;
        append_to_log("{\"reply\":" + json_string(utf8(json)) + "}");
        return S_OK;
    }
    // Takes the shell's calls into the page as events. It evaluates nothing: it looks for the
    // dispatch call in the text, notes the two change events, logs the start of the text and later
    // reports the result false.
    HRESULT STDMETHODCALLTYPE
    ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
        const std::string text = utf8(script);
        // The searched text is 19 characters long, so the event's name starts at event + 19. The
        // lengths 12 and 14 below are those of the two names.
        const auto event = text.find("__veltrinDispatch(\"");
        if (event != std::string::npos) {
            // Once true, the flag stays true, so later events of other kinds cannot undo it.
            // wait_for_changes polls both flags.
            file_changed = file_changed || text.compare(event + 19, 12, "file-changed") == 0;
            folder_changed = folder_changed || text.compare(event + 19, 14, "folder-changed") == 0;
        }
        append_to_log("{\"event\":" +
                      json_string(event == std::string::npos ? text.substr(0, 60)
                                                             : text.substr(event + 19, 60)) +
                      "}");
        // A stuck page never answers the close request (VELTRIN_STAND_IN_STUCK).
        const bool stuck = ::GetEnvironmentVariableW(L"VELTRIN_STAND_IN_STUCK", nullptr, 0) > 0;
        // Returns success yet never invokes the handler, so the shell sees an accepted call whose
        // result does not come.
        if (stuck && text.find("close-requested") != std::string::npos) return S_OK;
        if (handler != nullptr) {
            handler->AddRef();
            after(10, [handler] {
                handler->Invoke(S_OK, L"false");
                handler->Release();
            });
        }
        return S_OK;
    }

    // The view asks the shell whether it may go to `uri`; answers whether it may.
    bool navigation_allowed(const std::wstring& uri) {
        auto* args = new NavigationArgs();
        args->uri = uri;
        // The handler runs inside this call, so a put_Cancel made there is already stored when the
        // next line reads it.
        navigation->Invoke(this, args);
        const bool allowed = !args->cancel;
        args->Release();
        append_to_log("{\"navigation\":" + json_string(utf8(uri.c_str())) +
                      ",\"allowed\":" + (allowed ? "true" : "false") + "}");
        return allowed;
    }
    void request(const std::wstring& uri);
    // Waits (at most `ticks` tenths of a second) for the watches' events, then lets the
    // renderer end.
    void wait_for_changes(int ticks) {
        // Looks again every 100 ms with one tick fewer. Started with 100 ticks it waits about ten
        // seconds; at 0 it goes on even if an event is missing, so the session still reaches its
        // end.
        if (ticks > 0 && !(file_changed && folder_changed)) {
            after(100, [this, ticks] { wait_for_changes(ticks - 1); });
            return;
        }
        // Reports the renderer's exit. The session continues from here if the shell calls Navigate
        // again, which then counts as the second load.
        auto* failed = new FailureArgs();
        failed->kind = kRenderProcessExited;
        failures->Invoke(this, failed);
        failed->Release();
    }
    bool file_changed = false, folder_changed = false;
    void message(const std::wstring& source, const std::wstring& json) {
        auto* args = new MessageArgs();
        args->source = source;
        args->json = json;
        messages->Invoke(this, args);
        args->Release();
    }
};

// Owns the view through the reference from new and releases it in the destructor.
struct Controller : StubController {
    View* view = nullptr;
    ~Controller() override {
        if (view != nullptr) view->Release();
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
    // Logs the call and leaves the lifetime to the reference count.
    HRESULT STDMETHODCALLTYPE Close() override {
        append_to_log("{\"closed\":true}");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
        view->AddRef();
        *out = view;
        return S_OK;
    }
};

struct Environment : StubEnvironment {
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        auto* controller = new Controller();
        controller->view = new View();
        controller->view->parent = parent;
        controller->view->environment = this;
        handler->AddRef();
        // The shell gets its controller after this method has returned. The reference from new is
        // released right after the callback, so the controller lives on only if the shell took its
        // own reference there.
        after(10, [handler, controller] {
            handler->Invoke(S_OK, controller);
            handler->Release();
            controller->Release();
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR,
                                                        LPCWSTR headers, IUnknown** out) override {
        auto* response = new Response();
        response->status = status;
        response->headers = utf8(headers);
        STATSTG stat{};
        // STATFLAG_NONAME spares the stream from allocating a name that would have to be freed
        // here. With no content, or if Stat fails, the size stays 0.
        if (content != nullptr && SUCCEEDED(content->Stat(&stat, STATFLAG_NONAME))) {
            response->size = stat.cbSize.QuadPart;
        }
        *out = response;
        return S_OK;
    }
};

Deferral::~Deferral() { args->Release(); }

void log_response(const ResourceArgs& args) {
    // The cast relies on the response having come from CreateWebResourceResponse above, which
    // makes Response objects.
    const auto* response = static_cast<const Response*>(args.response);
    append_to_log("{\"request\":" + json_string(utf8(args.request->uri.c_str())) +
                  ",\"status\":" + std::to_string(response != nullptr ? response->status : 0) +
                  ",\"type\":" + json_string(response != nullptr ? response->headers : "") +
                  ",\"bytes\":" + std::to_string(response != nullptr ? response->size : 0) + "}");
}

// Asks the shell for `uri`; an answer given at once is logged now, a deferred one when the
// shell completes it.
void View::request(const std::wstring& uri) {
    auto* args = new ResourceArgs();
    args->request = new Request();
    args->request->uri = uri;
    resources->Invoke(this, args);
    // With a deferral the response is normally still null here, and Complete logs it later.
    if (args->response != nullptr) log_response(*args);
    args->Release();
}

// Schedules the page's whole session and returns. The first call leads through loading, messages
// and file changes to the renderer's end; a later call leads to the refused reload, the session
// query and the closing of the window.
HRESULT STDMETHODCALLTYPE View::Navigate(LPCWSTR uri) {
    ++navigations;
    append_to_log("{\"navigate\":" + json_string(utf8(uri)) +
                  ",\"script_ready\":" + (script_ready ? "true" : "false") + "}");
    // Copied because the caller's string need not outlive this call, while the timer runs later.
    const std::wstring entry = uri;
    // Worked out now and captured, since navigations may have grown by the time the timer fires.
    const bool first = navigations == 1;
    after(20, [this, entry, first] {
        // A refused entry page ends this run: nothing is requested and no further step is
        // scheduled.
        if (!navigation_allowed(entry)) return;
        request(entry);
        // The document's images: an image file, and a file that is no image.
        request(L"https://veltrin-image.invalid/C:/pics/a%20pic.png");
        request(L"https://veltrin-image.invalid/C:/pics/notes.txt");
        if (!first) {
            // The page's own reload after the one the shell made: refused.
            navigation_allowed(entry);
            // Windows asks before the session ends; the page has nothing unsaved to write.
            const LRESULT may_end =
                ::SendMessageW(parent, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
            // SendMessageW returns after the window has dealt with the query, so the answer is
            // known here. A nonzero result is logged as true.
            append_to_log(std::string("{\"session_may_end\":") + (may_end ? "true" : "false") +
                          "}");
            // The window's close button, clicked twice.
            ::PostMessageW(parent, WM_CLOSE, 0, 0);
            // Captures the window's handle and not the view, which may be gone a second later if
            // the first click closed the window.
            after(1000, [window = parent] { ::PostMessageW(window, WM_CLOSE, 0, 0); });
            return;
        }
        // The page asks once; a message from anywhere else is not answered.
        message(L"https://veltrin.invalid/index.html",
                L"{\"id\":7,\"body\":{\"cmd\":\"no_such_command\",\"args\":{}}}");
        message(L"https://example.com/", L"{\"id\":8,\"body\":{\"cmd\":\"file_identity\"}}");
        // Leaves 200 ms for answers. If the shell answers id 7 and ignores id 8, the line shows 1
        // reply.
        after(200, [this] {
            append_to_log("{\"replies\":" + std::to_string(replies) + "}");
            navigation_allowed(L"file:///C:/elsewhere.html");
            // The open file and the sidebar's folder are watched; the test changes them
            // from outside once "watching" is logged.
            message(L"https://veltrin.invalid/index.html",
                    L"{\"id\":9,\"body\":\"{\\\"facility\\\":\\\"watch_file\\\",\\\"args\\\":"
                    L"{\\\"path\\\":\\\"C:\\\\\\\\pics\\\\\\\\watched.md\\\"}}\"}");
            // The body here is a string that holds JSON, unlike the object sent with id 7, so the
            // path is escaped twice: eight backslashes in the source are four in the message, two
            // after the outer parse and one after the inner, giving C:\pics.
            message(L"https://veltrin.invalid/index.html",
                    L"{\"id\":10,\"body\":\"{\\\"facility\\\":\\\"watch_folders\\\",\\\"args\\\":"
                    L"{\\\"paths\\\":[\\\"C:\\\\\\\\pics\\\"]}}\"}");
            // The 300 ms give the shell time to set up its watches before the line that tells the
            // test to make its changes.
            after(300, [this] {
                append_to_log("{\"watching\":true}");
                wait_for_changes(100);
            });
        });
    });
    return S_OK;
}

}  // namespace
}  // namespace veltrin::stand_in

namespace {

using veltrin::platform::wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
using veltrin::stand_in::after;
using veltrin::stand_in::append_to_log;
using veltrin::stand_in::json_string;
using veltrin::stand_in::utf8;

}  // namespace

// Entry point of the library. It logs the call, takes hold of the handler and returns S_OK; the
// outcome arrives through the handler about 50 ms later, and the caller has to pump messages to
// receive it.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(
        BOOL join_running, int runtime_kind, PCWSTR user_data_folder, IUnknown* options,
        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    wchar_t own_path[MAX_PATH] = {};
    // Found through the address of this function, since a null module would name the running
    // program and not this library. The reference count is left unchanged, so there is nothing to
    // free.
    HMODULE self = nullptr;
    ::GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&CreateWebViewEnvironmentWithOptionsInternal), &self);
    ::GetModuleFileNameW(self, own_path, MAX_PATH);
    // Written before the handler is checked, so a call without one is logged too, with handler
    // shown as false.
    append_to_log("{\"library\":" + json_string(utf8(own_path)) + ",\"join\":" +
                  std::to_string(join_running) + ",\"kind\":" + std::to_string(runtime_kind) +
                  ",\"data\":" + json_string(utf8(user_data_folder)) +
                  ",\"options\":" + (options != nullptr ? "true" : "false") +
                  ",\"handler\":" + (handler != nullptr ? "true" : "false") + "}");
    if (handler == nullptr) return E_POINTER;
    handler->AddRef();
    // With no buffer the function returns the size needed, terminator included: a value of "1"
    // gives 2, and an unset variable gives 0.
    const bool objects = ::GetEnvironmentVariableW(L"VELTRIN_STAND_IN_OBJECTS", nullptr, 0) > 0;
    after(50, [handler, objects] {
        if (objects) {
            // Released right after the callback, so a shell that wants to keep the environment
            // must take its own reference while it is being called.
            auto* environment = new veltrin::stand_in::Environment();
            handler->Invoke(S_OK, environment);
            environment->Release();
        } else {
            handler->Invoke(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), nullptr);
        }
        // Gives back the reference taken before the timer was set, on the path with objects and on
        // the failing one alike.
        handler->Release();
    });
    return S_OK;
}
