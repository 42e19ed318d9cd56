#pragma once

// Text and paths between the program's UTF-8 and the system's UTF-16, and the owned handles
// the Windows forms of the file commands share.

// windows.h first: the shell's header builds on its types.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace veltrin::win {

// The fixed text for a path or argument that holds a NUL character.
inline constexpr std::string_view kNulInString = "strings passed to WinAPI cannot contain NULs";

// UTF-8 text as UTF-16; invalid bytes become U+FFFD.
std::wstring to_wide(std::string_view utf8);

// UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string from_wide(std::wstring_view wide);

// UTF-16 as UTF-8, or nothing when it holds an unpaired surrogate.
std::optional<std::string> from_wide_strict(std::wstring_view wide);

// A path as the system's file functions take it: UTF-16, and in the extended-length form
// (\\?\C:\... or \\?\UNC\server\share\...) when it is too long for the classic limit, so long
// paths work. A path already in that form, or a device path, is passed as it is.
std::wstring system_path(std::string_view utf8_path);

// Owns a handle from CreateFileW and the like (INVALID_HANDLE_VALUE or null when empty).
class UniqueHandle {
public:
    UniqueHandle() noexcept = default;
    explicit UniqueHandle(HANDLE handle) noexcept : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept
        : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    [[nodiscard]] HANDLE get() const noexcept { return handle_; }
    [[nodiscard]] bool valid() const noexcept {
        return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr;
    }
    void reset(HANDLE handle = INVALID_HANDLE_VALUE) noexcept {
        if (valid()) ::CloseHandle(handle_);
        handle_ = handle;
    }
    // Gives the handle up to the caller, who closes it.
    [[nodiscard]] HANDLE release() noexcept { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
    // Closes now; false with GetLastError set when the system reports a failure.
    bool close() noexcept {
        const bool ok = !valid() || ::CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Owns a search handle from FindFirstFileExW.
class UniqueFind {
public:
    explicit UniqueFind(HANDLE handle) noexcept : handle_(handle) {}
    UniqueFind(const UniqueFind&) = delete;
    UniqueFind& operator=(const UniqueFind&) = delete;
    ~UniqueFind() {
        if (valid()) ::FindClose(handle_);
    }
    [[nodiscard]] HANDLE get() const noexcept { return handle_; }
    [[nodiscard]] bool valid() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// The link test on the attributes a folder search delivered: a folder that is not a symbolic
// link or junction (a reparse point whose tag has the name-surrogate bit).
bool is_folder_not_link(const WIN32_FIND_DATAW& found);

}  // namespace veltrin::win
