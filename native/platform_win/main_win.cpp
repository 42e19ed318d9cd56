// The process entry of the Windows program (the GUI subsystem: no console).

#include <windows.h>

#include <string>

#include "native/command_line.hpp"
#include "native/run_app.hpp"
#include "native/startup_file.hpp"

namespace {

// Help and version go to the console the program was started from, when there is one.
int print_to_parent_console(const std::string& text) {
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::GetStdHandle(STD_OUTPUT_HANDLE) == nullptr) {
        return 0;
    }
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return 0;
    DWORD written = 0;
    return ::WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ? 0
                                                                                             : 1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*command_line*/,
                   int /*show*/) {
    if (const auto text =
            veltrin::information_request(veltrin::current_command_line(), VELTRIN_VERSION)) {
        return print_to_parent_console(*text);
    }
    return veltrin::run_app(__argc, __argv);
}
