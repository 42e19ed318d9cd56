#include <windows.h>

#include "native/files/file_identity.hpp"
#include "native/files/wide_win.hpp"

namespace veltrin {

std::optional<std::string> file_identity(const std::string& path) {
    if (path.find('\0') != std::string::npos) return std::nullopt;
    const std::wstring system = win::system_path(path);
    // No access asked for: a file another program holds open still answers.
    win::UniqueHandle file(
        ::CreateFileW(system.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
    const auto join = [](DWORD high, DWORD low) {
        return (static_cast<unsigned long long>(high) << 32) | low;
    };
    // The volume and file index tell the file; size and the last write time (in 100 ns
    // steps) tell its content.
    return std::to_string(info.dwVolumeSerialNumber) + ":" +
           std::to_string(join(info.nFileIndexHigh, info.nFileIndexLow)) + ":" +
           std::to_string(join(info.nFileSizeHigh, info.nFileSizeLow)) + ":" +
           std::to_string(
               join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
}

}  // namespace veltrin
