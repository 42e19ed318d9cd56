/*
 * Builds the text for a Windows error code: picks the message table to search, lets FormatMessageW
 * fill a fixed buffer, converts the result to UTF-8 and appends the code, with a fallback text
 * when the lookup or the conversion fails.
 */
#include <windows.h>

#include <array>

#include "native/files/system_error.hpp"
#include "native/files/wide_win.hpp"

namespace veltrin {

std::string system_error_text(unsigned long code) {
    // The code as the system reports it, signed: an NTSTATUS such as 0xC0000022 prints
    // negative, as every other program that shows it does.
    const auto shown = std::to_string(static_cast<long>(static_cast<int>(code)));
    constexpr DWORD kNtStatusBit = 0x10000000;
    // Message texts can hold inserts such as %1; no arguments are passed, so the inserts must be
    // left as they stand.
    DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD lookup = code;
    HMODULE module = nullptr;
    if ((code & kNtStatusBit) != 0) {
        module = ::GetModuleHandleW(L"NTDLL.DLL");
        // With a null handle the whole code, bit included, is looked up in the system table.
        if (module != nullptr) {
            lookup = code & ~kNtStatusBit;
            flags = FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS;
        }
    }
    std::array<wchar_t, 2048> buffer{};
    const DWORD length = ::FormatMessageW(flags, module, lookup, 0, buffer.data(),
                                          static_cast<DWORD>(buffer.size()), nullptr);
    if (length == 0) {
        return "OS Error " + shown + " (FormatMessageW() returned error " +
               std::to_string(::GetLastError()) + ")";
    }
    auto message = win::from_wide_strict(std::wstring_view(buffer.data(), length));
    if (!message) return "OS Error " + shown + " (FormatMessageW() returned invalid UTF-16)";
    // System messages usually end in a line break, which would separate the suffix from the text.
    const auto last = message->find_last_not_of(" \t\n\f\r");
    message->erase(last == std::string::npos ? 0 : last + 1);
    return *message + " (os error " + shown + ")";
}

}  // namespace veltrin
