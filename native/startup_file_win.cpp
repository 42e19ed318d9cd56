/*
 * Asks Windows for the working folder and the command line as wide text and converts both with
 * from_wide; a failed call gives an empty result.
 */
#include <windows.h>

#include "native/files/wide_win.hpp"
#include "native/startup_file.hpp"

namespace veltrin {

std::string current_working_folder() {
    // This size counts the closing NUL, while the second call's result does not: "C:\a" gives 5,
    // then 4.
    const DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return {};
    std::wstring folder(needed, L'\0');
    const DWORD written = ::GetCurrentDirectoryW(needed, folder.data());
    // A result this large means the folder changed to a longer one between the two calls.
    if (written == 0 || written >= needed) return {};
    folder.resize(written);
    return win::from_wide(folder);
}

std::vector<std::string> current_command_line() {
    // Split by the same rule every program's C runtime uses for its argv.
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr) return {};
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) out.push_back(win::from_wide(arguments[i]));
    ::LocalFree(arguments);
    return out;
}

}  // namespace veltrin
