/*
 * Checks system_error_text against what FormatMessageW gives on the running system, so the
 * expected strings hold in any display language. The cases are codes with a text in the system
 * table, a code whose text belongs to NTDLL, and a code with no text, where the error of the
 * failed lookup is reported instead.
 */
#include "native/files/system_error.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <array>

#include "native/files/wide_win.hpp"

namespace veltrin {
namespace {

// The message table's own text for `code`, trailing white space removed.
std::string table_text(DWORD code, HMODULE module = nullptr) {
    std::array<wchar_t, 2048> buffer{};
    // No insert arguments are passed, so placeholders such as %1 must stay in the text as they
    // are.
    const DWORD flags =
        (module != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM) |
        FORMAT_MESSAGE_IGNORE_INSERTS;
    const DWORD length = ::FormatMessageW(flags, module, code, 0, buffer.data(),
                                          static_cast<DWORD>(buffer.size()), nullptr);
    std::string text = win::from_wide(std::wstring_view(buffer.data(), length));
    // If nothing but white space is left, or the lookup returned length 0, find_last_not_of gives
    // npos; adding 1 wraps to 0 and the whole string is erased, so a failed lookup yields an empty
    // string.
    text.erase(text.find_last_not_of(" \t\n\f\r") + 1);
    return text;
}

TEST(SystemErrorText, TheMessageTableTextTrimmedThenTheCode) {
    for (const DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                             ERROR_SHARING_VIOLATION, ERROR_INVALID_NAME, ERROR_DIRECTORY}) {
        SCOPED_TRACE(code);
        const auto expected = table_text(code);
        // An empty text would mean the table has no entry, and the comparison below would then
        // expect the wrong form.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(system_error_text(code), expected + " (os error " + std::to_string(code) + ")");
        // Nothing of the table's line break is left before the code.
        EXPECT_EQ(system_error_text(code).find_first_of("\r\n"), std::string::npos);
    }
}

TEST(SystemErrorText, ACodeWithTheNtStatusBitTakesTheNtLayersText) {
    // STATUS_ACCESS_VIOLATION with bit 28 set, as a few system calls report an NTSTATUS. The
    // NT layer's table answers for it with the bit cleared (Wine's has no texts: then the
    // lookup's own error is named).
    constexpr DWORD kStatus = 0xC0000005;
    constexpr DWORD kCode = kStatus | 0x10000000;
    // The code is shown as a signed number: 0xD0000005 becomes -805306363.
    const std::string shown = std::to_string(static_cast<int>(kCode));
    std::array<wchar_t, 2048> buffer{};
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                         ::GetModuleHandleW(L"NTDLL.DLL"), kStatus, 0, buffer.data(),
                         static_cast<DWORD>(buffer.size()), nullptr);
    if (length == 0) {
        // Read straight after the failed call, before another system call can overwrite the
        // thread's last error.
        const DWORD lookup_error = ::GetLastError();
        EXPECT_EQ(system_error_text(kCode), "OS Error " + shown +
                                                " (FormatMessageW() returned error " +
                                                std::to_string(lookup_error) + ")");
    } else {
        EXPECT_EQ(system_error_text(kCode), table_text(kStatus, ::GetModuleHandleW(L"NTDLL.DLL")) +
                                                " (os error " + shown + ")");
    }
}

TEST(SystemErrorText, ACodeWithoutAMessageNamesTheLookupsOwnError) {
    constexpr DWORD kUnknown = 0x2A5F1;
    std::array<wchar_t, 16> buffer{};
    // Confirms the premise that the system has no text for this code; the error left by this call
    // is the one the message must name.
    ASSERT_EQ(::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               kUnknown, 0, buffer.data(), 16, nullptr),
              0u);
    const DWORD lookup_error = ::GetLastError();
    EXPECT_EQ(system_error_text(kUnknown), "OS Error " + std::to_string(kUnknown) +
                                               " (FormatMessageW() returned error " +
                                               std::to_string(lookup_error) + ")");
}

}  // namespace
}  // namespace veltrin
