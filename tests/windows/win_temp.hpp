#pragma once

// A folder of the test's own on the Wine (or Windows) drive, removed with everything in it at
// the end, and small helpers that touch it through the system's UTF-16 calls.

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "native/files/system_error.hpp"
#include "native/files/wide_win.hpp"

namespace veltrin::test {

inline std::filesystem::path wide_path(const std::string& utf8) {
    return std::filesystem::path(win::to_wide(utf8));
}

// Removes `path` with everything in it, read-only entries and long paths included.
inline void remove_tree(const std::string& path) {
    // The extended-length form of the (full) path reaches entries beyond the classic limit.
    std::wstring wide = win::system_path(path);
    if (!wide.starts_with(L"\\\\?\\")) wide = L"\\\\?\\" + wide;
    const std::filesystem::path root(wide);
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::filesystem::remove_all(root, error);
}

class TempFolder {
public:
    TempFolder() {
        wchar_t base[MAX_PATH + 1] = {};
        ::GetTempPathW(MAX_PATH + 1, base);
        // Process ids come again under Wine: the clock keeps the name new.
        static int counter = 0;
        LARGE_INTEGER now{};
        ::QueryPerformanceCounter(&now);
        path_ = win::from_wide(base) + "veltrin-test-" + std::to_string(::GetCurrentProcessId()) +
                "-" + std::to_string(now.QuadPart) + "-" + std::to_string(++counter);
        std::filesystem::create_directories(wide_path(path_));
    }
    ~TempFolder() { remove_tree(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's path, in the system's backslash form.
    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] std::string operator/(const std::string& name) const {
        return path_ + "\\" + name;
    }

private:
    std::string path_;
};

inline void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(wide_path(path), std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string read_bytes(const std::string& path) {
    std::ifstream in(wide_path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool exists(const std::string& path) {
    return ::GetFileAttributesW(win::to_wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline DWORD attributes_of(const std::string& path) {
    return ::GetFileAttributesW(win::to_wide(path).c_str());
}

// The system's text for `code` in the form every command reports it; built at run time so
// the tests hold in any language of the system.
inline std::string os_text(DWORD code) { return system_error_text(code); }

}  // namespace veltrin::test
