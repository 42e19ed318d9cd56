/*
 * A mutex whose name holds the application and logon session shows whether another instance came
 * first, and a message-only window titled with the same key receives what a later start sends as
 * JSON. The constructor settles who was first, so hand_over_to_running can be asked at once, and
 * listen follows in the process that stays. The receiver answers WM_COPYDATA as soon as the text
 * decodes, then passes the result through its own message queue. The callback therefore runs from
 * the message loop of the thread that called listen, after the sender has its answer.
 */
#include "native/platform_win/single_instance.hpp"

#include <cwchar>
#include <memory>
#include <nlohmann/json.hpp>

#include "native/files/wide_win.hpp"

namespace veltrin::platform {
namespace {

// Shared by every instance; the window's title, which is the key, tells them apart.
constexpr wchar_t kReceiverClass[] = L"com.orvanta.veltrin.instance";
// Tells our hand-over from any other WM_COPYDATA a stray program might send.
constexpr ULONG_PTR kHandOverTag = 0x56454C54;  // "VELT"
// Carries an owning HandOver pointer in its lparam.
constexpr UINT kHandOverPosted = WM_APP + 1;
constexpr UINT kHandOverTimeoutMs = 5000;

// The logon session of this process, as text: the authentication id of its token.
std::wstring logon_session() {
    HANDLE token = nullptr;
    // A failed query gives a fixed text, so processes that fail alike still share one key.
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return L"0";
    const win::UniqueHandle owned(token);
    TOKEN_STATISTICS statistics{};
    DWORD size = 0;
    if (!::GetTokenInformation(token, TokenStatistics, &statistics, sizeof statistics, &size)) {
        return L"0";
    }
    // Two zero-padded halves take 16 digits and a terminator: high 0 and low 0x3e7 read
    // 00000000000003e7.
    wchar_t text[32];
    ::swprintf(text, 32, L"%08lx%08lx",
               static_cast<unsigned long>(statistics.AuthenticationId.HighPart),
               static_cast<unsigned long>(statistics.AuthenticationId.LowPart));
    return text;
}

}  // namespace

std::string encode_hand_over(const HandOver& hand_over) {
    // Arguments that are not valid UTF-8 get replacement characters; by default dump would throw
    // on them.
    return nlohmann::json{{"argv", hand_over.command_line}, {"cwd", hand_over.working_directory}}
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool decode_hand_over(const std::string& bytes, HandOver& out) {
    // With exceptions off, malformed text yields a discarded value, which the object check
    // refuses.
    const auto value = nlohmann::json::parse(bytes, nullptr, false);
    if (!value.is_object()) return false;
    const auto argv = value.find("argv");
    const auto cwd = value.find("cwd");
    if (argv == value.end() || !argv->is_array() || cwd == value.end() || !cwd->is_string()) {
        return false;
    }
    // From here a refusal can leave `out` partly filled, so it counts only when the answer is
    // true.
    out = {};
    for (const auto& argument : *argv) {
        if (!argument.is_string()) return false;
        out.command_line.push_back(argument.get<std::string>());
    }
    out.working_directory = cwd->get<std::string>();
    return true;
}

SingleInstance::SingleInstance(const std::string& application_id)
    : key_(win::to_wide(application_id) + L"." + logon_session()) {
    // The Local namespace is this session's; the logon session in the name keeps two users
    // of one session (run as another user) apart.
    const std::wstring name = L"Local\\" + key_;
    // Nobody waits on or owns the mutex; its existence is the signal, and it ends with its last
    // handle, even after a crash.
    mutex_ = ::CreateMutexW(nullptr, FALSE, name.c_str());
    // The call succeeds for an existing mutex too, so the last error must be read before any other
    // call changes it.
    held_elsewhere_ = mutex_ != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS;
}

SingleInstance::~SingleInstance() {
    // The window holds a pointer to this object and can be destroyed only by the thread that
    // created it.
    if (receiver_ != nullptr) ::DestroyWindow(receiver_);
    if (mutex_ != nullptr) ::CloseHandle(mutex_);
}

bool SingleInstance::hand_over_to_running(const HandOver& hand_over) {
    if (!held_elsewhere_) return false;
    HWND running = ::FindWindowExW(HWND_MESSAGE, nullptr, kReceiverClass, key_.c_str());
    if (running == nullptr) return false;
    // The running instance may bring its window to the front: the user started us.
    DWORD process = 0;
    ::GetWindowThreadProcessId(running, &process);
    if (process != 0) ::AllowSetForegroundWindow(process);
    const std::string bytes = encode_hand_over(hand_over);
    COPYDATASTRUCT data{};
    data.dwData = kHandOverTag;
    data.cbData = static_cast<DWORD>(bytes.size());
    data.lpData = const_cast<char*>(bytes.data());
    DWORD_PTR accepted = 0;
    // `sent` says an answer came in time, `accepted` what the receiver returned; a refusal, a hang
    // or a timeout lets this process start normally.
    const LRESULT sent =
        ::SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                              SMTO_ABORTIFHUNG, kHandOverTimeoutMs, &accepted);
    return sent != 0 && accepted == TRUE;
}

bool SingleInstance::listen(std::function<void(const HandOver&)> receive) {
    // Stored before the window exists, so no hand-over can meet an empty callback.
    receive_ = std::move(receive);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = receiver_procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = kReceiverClass;
    if (!::RegisterClassExW(&window_class) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return false;
    }
    receiver_ = ::CreateWindowExW(0, kReceiverClass, key_.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, window_class.hInstance, this);
    return receiver_ != nullptr;
}

LRESULT CALLBACK SingleInstance::receiver_procedure(HWND window, UINT message, WPARAM wparam,
                                                    LPARAM lparam) {
    // Messages that arrive before this one find no object and take the default path.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<SingleInstance*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_COPYDATA && self != nullptr) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        if (data == nullptr || data->dwData != kHandOverTag) return FALSE;
        auto hand_over = std::make_unique<HandOver>();
        if (!decode_hand_over(std::string(static_cast<const char*>(data->lpData), data->cbData),
                              *hand_over)) {
            return FALSE;
        }
        // Answered at once, so the later start ends without waiting; handled from the loop,
        // which takes the hand-over's ownership back.
        if (!::PostMessageW(window, kHandOverPosted, 0,
                            reinterpret_cast<LPARAM>(hand_over.get()))) {
            return FALSE;
        }
        // The queue owns the hand-over only once posting has succeeded; on failure the unique_ptr
        // still frees it.
        static_cast<void>(hand_over.release());
        return TRUE;
    }
    if (message == kHandOverPosted) {
        const std::unique_ptr<HandOver> hand_over(reinterpret_cast<HandOver*>(lparam));
        if (self != nullptr && self->receive_) self->receive_(*hand_over);
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace veltrin::platform
