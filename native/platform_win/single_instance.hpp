#pragma once

// One running instance per logon session: a named mutex keyed by the application identifier
// and the session, and a hidden message-only window through which a later start hands over
// its command line and working directory (WM_COPYDATA).

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace veltrin::platform {

struct HandOver {
    std::vector<std::string> command_line;
    std::string working_directory;
};

class SingleInstance {
public:
    explicit SingleInstance(const std::string& application_id);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // When another instance holds the lock and its receiver can be reached: hands `hand_over`
    // to it, lets it take the foreground, and answers true. False when this is the first
    // instance, or when the running one cannot be reached yet (it is still starting): this
    // process then carries on as an instance of its own.
    bool hand_over_to_running(const HandOver& hand_over);

    // Creates the receiver in this process: `receive` runs on this thread, from its message
    // loop, once for every later start. False with GetLastError set when it cannot be made.
    bool listen(std::function<void(const HandOver&)> receive);

private:
    static LRESULT CALLBACK receiver_procedure(HWND window, UINT message, WPARAM wparam,
                                               LPARAM lparam);

    std::wstring key_;
    HANDLE mutex_ = nullptr;
    bool held_elsewhere_ = false;
    HWND receiver_ = nullptr;
    std::function<void(const HandOver&)> receive_;
};

// The JSON form of a hand-over on the wire, and back; a malformed one reads as nothing.
std::string encode_hand_over(const HandOver& hand_over);
bool decode_hand_over(const std::string& bytes, HandOver& out);

}  // namespace veltrin::platform
