// Stands in for pandoc.exe in the export tests: writes each argument it was given (as
// CommandLineToArgvW splits its command line) in brackets on a line of its own to standard
// error, then ends with code 3 so that the export reports what it wrote.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <string>

int main() {
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::string report;
    for (int i = 1; i < count; ++i) {
        const int size =
            ::WideCharToMultiByte(CP_UTF8, 0, arguments[i], -1, nullptr, 0, nullptr, nullptr);
        std::string argument(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, arguments[i], -1, argument.data(), size, nullptr,
                              nullptr);
        report += "[" + argument + "]\n";
    }
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), report.data(), static_cast<DWORD>(report.size()),
                &written, nullptr);
    return 3;
}
