// The main window "main" and its WebView2: the page served from the asset table through the
// web resource request event, the page's channel over postMessage and WebMessageReceived,
// events through script, and the guards the Linux build has: the view never leaves the
// built-in page, web addresses go to the default application, and no permission is granted.

#include "native/platform_win/main_window.hpp"

#include <shlobj.h>
#include <shlwapi.h>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "native/channel_message.hpp"
#include "native/files/image_file.hpp"
#include "native/files/system_error.hpp"
#include "native/files/wide_win.hpp"
#include "native/kept_events.hpp"
#include "native/platform_win/com_object.hpp"
#include "native/platform_win/facilities_win.hpp"
#include "native/platform_win/image_request.hpp"
#include "native/platform_win/watches_win.hpp"
#include "native/platform_win/web_view_guards.hpp"
#include "native/platform_win/web_view_runtime.hpp"
#include "native/platform_win/webview2.hpp"

namespace veltrin::platform {
namespace {

using namespace wv2;

constexpr wchar_t kWindowClass[] = L"com.orvanta.veltrin.main";
constexpr UINT kRepliesWaiting = WM_APP + 10;
constexpr UINT kFacilityWaiting = WM_APP + 11;
constexpr UINT_PTR kCloseUnansweredTimer = 1;
// How long a close request may stay unanswered before the shell asks the user itself.
constexpr UINT kCloseUnansweredMs = 5000;
// How long the end of the session may wait for the unsaved document's recovery copy.
constexpr DWORD kSessionEndWaitMs = 4000;

// Stands in for the channel the page's bridge expects (window.webkit.messageHandlers.veltrin,
// whose postMessage resolves with the answer's JSON text), over WebView2's postMessage. Runs
// before any of the page's own scripts.
constexpr wchar_t kChannelScript[] =
    LR"JS((() => {
  const webview = window.chrome && window.chrome.webview;
  if (!webview) return;
  const pending = new Map();
  let next = 1;
  webview.addEventListener('message', (event) => {
    const reply = event.data;
    const resolve = reply && pending.get(reply.id);
    if (!resolve) return;
    pending.delete(reply.id);
    resolve(JSON.stringify(reply.answer));
  });
  const veltrin = Object.freeze({
    postMessage: (body) => new Promise((resolve) => {
      const id = next++;
      pending.set(id, resolve);
      webview.postMessage({ id, body });
    }),
  });
  Object.defineProperty(window, 'webkit', {
    value: Object.freeze({ messageHandlers: Object.freeze({ veltrin }) }),
  });
})();)JS";

// The path of a request to the page's origin, without query or fragment ("/" for none).
std::string request_path(const std::string& uri) {
    std::string path = uri.substr(win::from_wide(kOrigin).size());
    if (const auto end = path.find_first_of("?#"); end != std::string::npos) path.erase(end);
    return path.empty() ? "/" : path;
}

std::string envelope_text(const Answer& answer) {
    const nlohmann::ordered_json envelope = answer.ok
                                                ? nlohmann::ordered_json{{"ok", answer.value}}
                                                : nlohmann::ordered_json{{"error", answer.error}};
    return envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Answers and events that may come from worker threads, handed to the window's thread. Outlives the
// window: an answer that arrives after it is gone is dropped.
class ReplyQueue {
public:
    void attach(HWND window) {
        const std::lock_guard lock(mutex_);
        window_ = window;
    }
    void push(long long id, const Answer& answer) {
        const std::lock_guard lock(mutex_);
        if (window_ == nullptr) return;
        waiting_.push_back("{\"id\":" + std::to_string(id) +
                           ",\"answer\":" + envelope_text(answer) + "}");
        ::PostMessageW(window_, kRepliesWaiting, 0, 0);
    }
    void push_event(const std::string& name, const nlohmann::json& payload) {
        const std::lock_guard lock(mutex_);
        if (window_ == nullptr) return;
        events_.emplace_back(name, payload);
        ::PostMessageW(window_, kRepliesWaiting, 0, 0);
    }
    std::deque<std::string> take() {
        const std::lock_guard lock(mutex_);
        return std::exchange(waiting_, {});
    }
    std::deque<std::pair<std::string, nlohmann::json>> take_events() {
        const std::lock_guard lock(mutex_);
        return std::exchange(events_, {});
    }
    // Work for the window's thread; dropped when the window is gone.
    void push_task(std::function<void()> task) {
        const std::lock_guard lock(mutex_);
        if (window_ == nullptr) return;
        tasks_.push_back(std::move(task));
        ::PostMessageW(window_, kRepliesWaiting, 0, 0);
    }
    std::deque<std::function<void()>> take_tasks() {
        const std::lock_guard lock(mutex_);
        return std::exchange(tasks_, {});
    }

private:
    std::mutex mutex_;
    HWND window_ = nullptr;
    std::deque<std::string> waiting_;
    std::deque<std::pair<std::string, nlohmann::json>> events_;  // from other threads
    std::deque<std::function<void()>> tasks_;
};

class MainWindow final : public ShellControl {
public:
    MainWindow(const ShellConfig& config, SingleInstance& instance)
        : config_(config), instance_(instance), replies_(std::make_shared<ReplyQueue>()) {}
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;
    ~MainWindow() override { replies_->attach(nullptr); }

    Result<int> run();

    void present_main_window() override {
        // Only a visible, not minimised window that is not in front already comes forward;
        // a minimised one stays minimised and a hidden one hidden.
        if (window_ == nullptr || !::IsWindowVisible(window_) || ::IsIconic(window_) ||
            ::GetForegroundWindow() == window_) {
            return;
        }
        ::SetForegroundWindow(window_);
    }

    void emit_event(const std::string& name, const nlohmann::json& payload) override {
        dispatch_to_page(name, payload, nullptr);
    }

    void deliver_event(const std::string& name, const nlohmann::json& payload) override {
        if (auto now = kept_events_.post({name, payload})) emit_event(now->name, now->payload);
    }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);

    Result<Nothing> create_window();
    Result<Nothing> start_web_view();
    HRESULT on_environment(HRESULT error, ICoreWebView2Environment* environment);
    HRESULT on_controller(HRESULT error, ICoreWebView2Controller* controller);
    void configure_view();
    HRESULT on_channel_script(HRESULT error);
    void fail_and_quit(const std::string& cause);

    void serve(ICoreWebView2WebResourceRequestedEventArgs* args);
    void serve_image(ICoreWebView2WebResourceRequestedEventArgs* args, const std::string& uri);
    void answer_image(int number, const Result<ImageFile>& image);
    void receive(ICoreWebView2WebMessageReceivedEventArgs* args);
    // `answered` gets whether a listener prevented the default, or nothing when the page
    // could not be reached (no page, its process gone, or it is loading again).
    void dispatch_to_page(const std::string& name, const nlohmann::json& payload,
                          std::function<void(std::optional<bool> prevented)> answered);
    void request_close();
    void ask_close_anyway();
    void stop_waiting_for_close();
    void on_process_failed(int kind);
    void write_recovery_before_session_ends();
    void resize();

    const ShellConfig& config_;
    SingleInstance& instance_;
    std::shared_ptr<ReplyQueue> replies_;
    HWND window_ = nullptr;
    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> view_;
    std::optional<std::string> failure_;
    bool entry_loaded_ = false;  // the entry page has started to load; it loads only once
    bool let_go_ = false;  // the page let its document go (destroy_window, or an unprevented close)
    std::deque<std::pair<long long, nlohmann::json>> facilities_;
    // Events kept until the page listens to them (deliver_event).
    KeptEvents kept_events_;
    // The close request the page has not answered yet, and whether 5 s have passed since.
    bool close_pending_ = false;
    bool close_unanswered_ = false;
    bool asking_close_ = false;
    // Image requests being read, by number.
    struct WaitingImage {
        ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args;
        ComPtr<ICoreWebView2Deferral> deferral;
    };
    std::map<int, WaitingImage> images_waiting_;
    int images_asked_ = 0;
    // Answers to write_recovery sent so far (counted on worker threads).
    std::shared_ptr<std::atomic<int>> recovery_writes_ = std::make_shared<std::atomic<int>>(0);
};

Result<Nothing> MainWindow::create_window() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    window_class.hIcon = ::LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(1));
    window_class.lpszClassName = kWindowClass;
    if (!::RegisterClassExW(&window_class)) return fail(system_error_text(::GetLastError()));

    // The client area is width by height logical pixels at the system's scale.
    const UINT dpi = ::GetDpiForSystem();
    RECT frame{0, 0, ::MulDiv(config_.width, static_cast<int>(dpi), 96),
               ::MulDiv(config_.height, static_cast<int>(dpi), 96)};
    ::AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
    window_ =
        ::CreateWindowExW(0, kWindowClass, win::to_wide(config_.title).c_str(), WS_OVERLAPPEDWINDOW,
                          CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                          frame.bottom - frame.top, nullptr, nullptr, window_class.hInstance, this);
    if (window_ == nullptr) return fail(system_error_text(::GetLastError()));
    replies_->attach(window_);
    ::ShowWindow(window_, SW_SHOWDEFAULT);
    ::SetForegroundWindow(window_);
    return Nothing{};
}

Result<Nothing> MainWindow::start_web_view() {
    // The web view's own data (its cache) is the user's: in the local application data,
    // never beside the program.
    PWSTR local = nullptr;
    const bool found = SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local));
    const std::wstring data_folder = found ? std::wstring(local) + L"\\veltrin\\WebView2" : L"";
    ::CoTaskMemFree(local);
    if (data_folder.empty()) return fail("the local application data folder is unknown");
    auto handler = make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                 HRESULT, ICoreWebView2Environment*>(
        kEnvironmentCompletedHandler, [this](HRESULT error, ICoreWebView2Environment* environment) {
            return on_environment(error, environment);
        });
    return create_web_view_environment(data_folder, handler.get());
}

HRESULT MainWindow::on_environment(HRESULT error, ICoreWebView2Environment* environment) {
    if (FAILED(error) || environment == nullptr) {
        fail_and_quit("the WebView2 Runtime could not start: " +
                      system_error_text(static_cast<unsigned long>(error)));
        return S_OK;
    }
    environment_ = ComPtr<ICoreWebView2Environment>::share(environment);
    auto handler = make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                                 ICoreWebView2Controller*>(
        kControllerCompletedHandler, [this](HRESULT failed, ICoreWebView2Controller* controller) {
            return on_controller(failed, controller);
        });
    const HRESULT started = environment_->CreateCoreWebView2Controller(window_, handler.get());
    if (FAILED(started)) fail_and_quit(system_error_text(static_cast<unsigned long>(started)));
    return S_OK;
}

HRESULT MainWindow::on_controller(HRESULT error, ICoreWebView2Controller* controller) {
    if (FAILED(error) || controller == nullptr) {
        fail_and_quit(system_error_text(static_cast<unsigned long>(error)));
        return S_OK;
    }
    controller_ = ComPtr<ICoreWebView2Controller>::share(controller);
    if (FAILED(controller_->get_CoreWebView2(view_.put())) || !view_) {
        fail_and_quit("the web view could not be created");
        return S_OK;
    }
    // Files dragged onto the window from outside neither reach the page nor open; runtimes
    // without the setting at least never navigate to them (the guards refuse it).
    ComPtr<ICoreWebView2Controller4> drops;
    if (SUCCEEDED(
            controller_->QueryInterface(kController4, reinterpret_cast<void**>(drops.put()))) &&
        drops) {
        drops->put_AllowExternalDrop(FALSE);
    }
    resize();
    controller_->MoveFocus(kMoveFocusProgrammatic);
    configure_view();
    return S_OK;
}

HRESULT MainWindow::on_channel_script(HRESULT error) {
    if (FAILED(error)) {
        fail_and_quit("the page's channel could not be added: " +
                      system_error_text(static_cast<unsigned long>(error)));
        return S_OK;
    }
    // The script runs in every document created from now on: the page finds its channel.
    view_->Navigate((std::wstring(kOrigin) + L"/index.html").c_str());
    return S_OK;
}

void MainWindow::configure_view() {
    ComPtr<ICoreWebView2Settings> settings;
    if (SUCCEEDED(view_->get_Settings(settings.put())) && settings) {
        settings->put_AreDevToolsEnabled(FALSE);
        settings->put_IsZoomControlEnabled(FALSE);  // no zoom by Ctrl with plus, minus or wheel
        settings->put_IsStatusBarEnabled(FALSE);
        settings->put_AreHostObjectsAllowed(FALSE);
        settings->put_IsWebMessageEnabled(TRUE);
    }
    EventRegistrationToken token{};
    view_->AddWebResourceRequestedFilter((std::wstring(kOrigin) + L"/*").c_str(),
                                         kWebResourceContextAll);
    view_->AddWebResourceRequestedFilter((win::to_wide(kImageOrigin) + L"/*").c_str(),
                                         kWebResourceContextAll);
    view_->add_WebResourceRequested(
        make_callback<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                      ICoreWebView2WebResourceRequestedEventArgs*>(
            kWebResourceRequestedHandler,
            [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                serve(args);
                return S_OK;
            })
            .get(),
        &token);
    view_->add_WebMessageReceived(
        make_callback<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                      ICoreWebView2WebMessageReceivedEventArgs*>(
            kWebMessageReceivedHandler,
            [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                receive(args);
                return S_OK;
            })
            .get(),
        &token);
    view_->add_ProcessFailed(make_callback<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                                           ICoreWebView2ProcessFailedEventArgs*>(
                                 kProcessFailedHandler,
                                 [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                                     int kind = -1;
                                     if (args != nullptr) args->get_ProcessFailedKind(&kind);
                                     on_process_failed(kind);
                                     return S_OK;
                                 })
                                 .get(),
                             &token);
    install_guards(view_.get(), entry_loaded_);
    // The page is navigated to once the channel's script is in place (its handler).
    const HRESULT added = view_->AddScriptToExecuteOnDocumentCreated(
        kChannelScript,
        make_callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT,
                      LPCWSTR>(kAddScriptCompletedHandler, [this](HRESULT error, LPCWSTR) {
            return on_channel_script(error);
        }).get());
    if (FAILED(added)) on_channel_script(added);
}

void MainWindow::serve(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.put())) || !request) return;
    LPWSTR raw = nullptr;
    request->get_Uri(&raw);
    const std::string uri = take_string(raw);
    if (uri.starts_with(kImageOrigin)) return serve_image(args, uri);
    if (!is_own_page(uri)) return;
    const auto asset = serve_asset(config_.assets, request_path(uri));
    ComPtr<IStream> content;
    int status = 404;
    std::wstring headers = L"Content-Type: text/plain";
    if (asset) {
        content = ComPtr<IStream>::adopt(
            ::SHCreateMemStream(reinterpret_cast<const BYTE*>(asset->bytes.data()),
                                static_cast<UINT>(asset->bytes.size())));
        status = 200;
        headers = L"Content-Type: " + win::to_wide(asset->mime_type);
    }
    ComPtr<IUnknown> response;
    if (SUCCEEDED(environment_->CreateWebResourceResponse(content.get(), status,
                                                          status == 200 ? L"OK" : L"Not Found",
                                                          headers.c_str(), response.put()))) {
        args->put_Response(response.get());
    }
}

// A document's image: read on a thread of its own (image files only, as on Linux), answered
// on the window's thread through the event's deferral. The web view's objects stay on the
// window's thread; the reading thread only carries the request's number.
void MainWindow::serve_image(ICoreWebView2WebResourceRequestedEventArgs* args,
                             const std::string& uri) {
    ComPtr<ICoreWebView2Deferral> deferral;
    if (FAILED(args->GetDeferral(deferral.put())) || !deferral) return;
    const int number = ++images_asked_;
    images_waiting_.emplace(
        number, WaitingImage{ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::share(args),
                             std::move(deferral)});
    std::thread([this, replies = replies_, number, path = image_request_path(uri)] {
        auto image = std::make_shared<Result<ImageFile>>(
            path ? read_image_file(*path)
                 : Result<ImageFile>(fail("Cannot show the image: its address is malformed")));
        replies->push_task([this, number, image] { answer_image(number, *image); });
    }).detach();
}

void MainWindow::answer_image(int number, const Result<ImageFile>& image) {
    const auto found = images_waiting_.find(number);
    if (found == images_waiting_.end()) return;
    const WaitingImage waiting = std::move(found->second);
    images_waiting_.erase(found);
    const bool ok = image.ok();
    const std::string& bytes = ok ? image.value().bytes : image.error();
    const std::wstring headers =
        L"Content-Type: " + (ok ? win::to_wide(image.value().content_type) : L"text/plain");
    const auto content = ComPtr<IStream>::adopt(::SHCreateMemStream(
        reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size())));
    ComPtr<IUnknown> response;
    if (environment_ && SUCCEEDED(environment_->CreateWebResourceResponse(
                            content.get(), ok ? 200 : 404, ok ? L"OK" : L"Not Found",
                            headers.c_str(), response.put()))) {
        waiting.args->put_Response(response.get());
    }
    waiting.deferral->Complete();
}

void MainWindow::receive(ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR raw_source = nullptr;
    args->get_Source(&raw_source);
    // Only the built-in page may use the channel.
    if (!is_own_page(take_string(raw_source))) return;
    LPWSTR raw = nullptr;
    if (FAILED(args->get_WebMessageAsJson(&raw))) return;
    const auto message = nlohmann::json::parse(take_string(raw), nullptr, false);
    if (!message.is_object() || !message.contains("id") || !message["id"].is_number_integer()) {
        return;
    }
    const long long id = message["id"].get<long long>();
    // The page's bridge sends the request's JSON text.
    const auto body = message.contains("body") ? message["body"] : nlohmann::json();
    auto request =
        body.is_string() ? decode_channel_message(body.get<std::string>()) : ChannelRequest{};
    if (request.kind == ChannelRequest::Kind::invalid && request.error.empty()) {
        request.error = std::string(kNotJsonError);
    }
    const auto replies = replies_;
    const ReplyFn reply = [replies, id](Answer answer) { replies->push(id, answer); };
    switch (request.kind) {
        case ChannelRequest::Kind::command: {
            // Run after the web view's event returns, from the window's own loop and in the
            // order asked: a command may show a shell dialog (the recycle bin's), which must
            // not open inside the event.
            const auto writes = recovery_writes_;
            const ReplyFn counted = request.name == "write_recovery"
                                        ? ReplyFn([reply, writes](Answer answer) {
                                              reply(std::move(answer));
                                              ++*writes;
                                          })
                                        : reply;
            replies_->push_task(
                [this, name = request.name, arguments = request.arguments, counted] {
                    if (!config_.route_command(name, arguments, counted)) {
                        counted(Answer::failure(unknown_command_error(name)));
                    }
                });
            return;
        }
        case ChannelRequest::Kind::facility:
            // Run from the window's own loop: a dialog must not open inside the web view's
            // event.
            facilities_.emplace_back(
                id, nlohmann::json{{"name", request.name}, {"args", request.arguments}});
            ::PostMessageW(window_, kFacilityWaiting, 0, 0);
            return;
        case ChannelRequest::Kind::invalid:
            reply(Answer::failure(request.error));
            return;
    }
}

void MainWindow::dispatch_to_page(const std::string& name, const nlohmann::json& payload,
                                  std::function<void(std::optional<bool> prevented)> answered) {
    if (!view_) {
        if (answered) answered(std::nullopt);
        return;
    }
    const std::string script =
        "typeof window.__veltrinDispatch === 'function' ? window.__veltrinDispatch(" +
        nlohmann::json(name).dump() + ", " +
        payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ") : null";
    ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> handler;
    if (answered) {
        handler = make_callback<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>(
            kExecuteScriptCompletedHandler, [answered](HRESULT error, LPCWSTR result) {
                const std::wstring_view text = result != nullptr ? result : L"";
                if (FAILED(error) || (text != L"true" && text != L"false")) {
                    answered(std::nullopt);
                } else {
                    answered(text == L"true");
                }
                return S_OK;
            });
    }
    view_->ExecuteScript(win::to_wide(script).c_str(), handler.get());
}

void MainWindow::resize() {
    if (!controller_) return;
    RECT bounds{};
    ::GetClientRect(window_, &bounds);
    controller_->put_Bounds(bounds);
}

void MainWindow::fail_and_quit(const std::string& cause) {
    failure_ = cause;
    if (window_ != nullptr) ::DestroyWindow(window_);
}

// The window's close request goes to the page first, whose close guard may keep the window
// open to ask about unsaved changes. Further requests while the page has not answered are
// ignored; only when it has left the request unanswered for 5 seconds does the shell ask the
// user itself whether to close anyway, so a stuck page never keeps the program open.
void MainWindow::request_close() {
    if (close_pending_) {
        // After "No" (wait), a further request asks again at once.
        if (close_unanswered_) ask_close_anyway();
        return;
    }
    close_pending_ = true;
    ::SetTimer(window_, kCloseUnansweredTimer, kCloseUnansweredMs, nullptr);
    dispatch_to_page("close-requested", nullptr, [this](std::optional<bool> prevented) {
        stop_waiting_for_close();
        if (window_ == nullptr || prevented.value_or(false)) return;
        // A page that could not be reached never saw the request: its recovery copy stays
        // for the next start.
        if (prevented) let_go_ = true;
        ::DestroyWindow(window_);
    });
}

void MainWindow::stop_waiting_for_close() {
    close_pending_ = false;
    close_unanswered_ = false;
    if (window_ != nullptr) ::KillTimer(window_, kCloseUnansweredTimer);
}

void MainWindow::ask_close_anyway() {
    if (asking_close_ || window_ == nullptr) return;
    asking_close_ = true;
    const int answer = ::MessageBoxW(
        window_,
        L"The page is not responding.\n\nIt has not answered the request to close the window "
        L"for 5 seconds. If you close the window anyway, changes made since the last save may "
        L"be lost; the last recovery copy of them is offered at the next start.\n\nClose the "
        L"window anyway?",
        win::to_wide(config_.title).c_str(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    asking_close_ = false;
    // The page may have answered while the question was open.
    if (answer != IDYES || !close_pending_ || window_ == nullptr) return;
    stop_waiting_for_close();
    ::DestroyWindow(window_);
}

// The page's renderer ended: the page is loaded again (the one reload the guard lets
// through) and restores the document from its own recovery copy. Without the browser
// process the view is gone, and the program ends with its error.
void MainWindow::on_process_failed(int kind) {
    if (kind == kBrowserProcessExited) {
        fail_and_quit("the WebView2 Runtime ended unexpectedly");
        return;
    }
    if (kind != kRenderProcessExited || !view_) return;
    stop_waiting_for_close();
    entry_loaded_ = false;
    view_->Navigate((std::wstring(kOrigin) + L"/index.html").c_str());
}

// Windows asks before it ends the session: the page writes the unsaved document's recovery
// copy now (its listener prevents the default when there is one to write), and the answer
// waits until the copy is written, or a few seconds at most.
void MainWindow::write_recovery_before_session_ends() {
    if (!view_) return;
    const int before = recovery_writes_->load();
    // The page's answer may come after the wait has given up: it is kept where it can land.
    struct SessionAnswer {
        bool answered = false;
        std::optional<bool> writing;
    };
    const auto state = std::make_shared<SessionAnswer>();
    dispatch_to_page("session-ending", nullptr, [state](std::optional<bool> prevented) {
        state->answered = true;
        state->writing = prevented;
    });
    const ULONGLONG deadline = ::GetTickCount64() + kSessionEndWaitMs;
    while (::GetTickCount64() < deadline) {
        if (state->answered && !state->writing.value_or(false)) break;
        if (state->answered && recovery_writes_->load() > before) break;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                ::PostQuitMessage(static_cast<int>(message.wParam));
                return;
            }
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr || self->window_ != window) {
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
    return self->handle(message, wparam, lparam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_SIZE:
            resize();
            return 0;
        case WM_MOVE:
            if (controller_) controller_->NotifyParentWindowPositionChanged();
            return 0;
        case WM_SETFOCUS:
            if (controller_) controller_->MoveFocus(kMoveFocusProgrammatic);
            return 0;
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            ::SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                           suggested->right - suggested->left, suggested->bottom - suggested->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_CLOSE:
            request_close();
            return 0;
        case WM_TIMER:
            if (wparam == kCloseUnansweredTimer) {
                ::KillTimer(window_, kCloseUnansweredTimer);
                close_unanswered_ = true;
                ask_close_anyway();
            }
            return 0;
        case WM_QUERYENDSESSION:
            write_recovery_before_session_ends();
            return TRUE;
        case WM_ENDSESSION:
            // The session ends now: the copy written before stays for the next start.
            return 0;
        case kRepliesWaiting:
            for (const auto& reply : replies_->take()) {
                if (view_) view_->PostWebMessageAsJson(win::to_wide(reply).c_str());
            }
            for (const auto& [name, payload] : replies_->take_events()) {
                dispatch_to_page(name, payload, nullptr);
            }
            for (const auto& task : replies_->take_tasks()) task();
            return 0;
        case kFacilityWaiting:
            while (!facilities_.empty()) {
                auto [id, request] = std::move(facilities_.front());
                facilities_.pop_front();
                const auto replies = replies_;
                const auto& name = request["name"];
                if (name == "listen" || name == "take_keys") {
                    // The page listens to an event: what was kept for it comes now. Keys are
                    // not held on Windows (the web view takes them in its own process), so
                    // the page taking keys asks nothing.
                    replies->push(id, Answer::success(nullptr));
                    const auto& args = request["args"];
                    if (name == "listen" && args.is_object() && args.contains("event") &&
                        args["event"].is_string()) {
                        for (const auto& event :
                             kept_events_.listening(args["event"].get<std::string>())) {
                            emit_event(event.name, event.payload);
                        }
                    }
                    continue;
                }
                FacilityContext context{
                    window_,
                    [this] {
                        let_go_ = true;
                        ::DestroyWindow(window_);
                    },
                    [replies](const std::string& name, const nlohmann::json& payload) {
                        replies->push_event(name, payload);
                    }};
                run_facility(context, request["name"].get<std::string>(), request["args"],
                             [replies, id = id](Answer answer) { replies->push(id, answer); });
            }
            return 0;
        case WM_DESTROY:
            stop_watches();
            replies_->attach(nullptr);
            if (controller_) controller_->Close();
            view_.reset();
            controller_.reset();
            window_ = nullptr;
            ::PostQuitMessage(0);
            return 0;
        default:
            return ::DefWindowProcW(window_, message, wparam, lparam);
    }
}

Result<int> MainWindow::run() {
    if (auto created = create_window(); !created) return fail(created.error());
    if (!instance_.listen([this](const HandOver& hand_over) {
            if (config_.on_second_launch) {
                config_.on_second_launch(*this, hand_over.command_line,
                                         hand_over.working_directory);
            }
        })) {
        // Later starts then run as instances of their own; this one still works.
    }
    if (auto started = start_web_view(); !started) {
        ::DestroyWindow(window_);
        return fail(started.error());
    }
    if (config_.connect_events) {
        config_.connect_events(
            [replies = replies_](const std::string& name, nlohmann::json payload) {
                replies->push_event(name, std::move(payload));
            });
    }
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    if (config_.connect_events) config_.connect_events({});
    if (failure_) return fail(*failure_);
    if (let_go_ && config_.on_clean_exit) config_.on_clean_exit();
    return 0;
}

}  // namespace

Result<int> run_main_window(const ShellConfig& config, SingleInstance& instance) {
    // The web view and the shell's dialogs need a single-threaded apartment.
    const HRESULT initialised = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(initialised))
        return fail(system_error_text(static_cast<unsigned long>(initialised)));
    Result<int> status = 0;
    {
        MainWindow window(config, instance);
        status = window.run();
    }
    ::CoUninitialize();
    return status;
}

}  // namespace veltrin::platform
