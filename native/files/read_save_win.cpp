// open_file and save_file in their Windows form: UTF-16 paths (extended-length when long),
// the system message table's texts, and a save that replaces the file atomically where the
// system allows it.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <variant>

#include "native/files/read_save.hpp"
#include "native/files/system_error.hpp"
#include "native/files/wide_win.hpp"
#include "native/utf8.hpp"

namespace veltrin {
namespace {

using win::UniqueHandle;

constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";
constexpr std::string_view kWriteZero = "failed to write whole buffer";
constexpr std::string_view kOutOfMemory = "out of memory";
constexpr std::uintmax_t kMegabyte = 1024 * 1024;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr int kTempAttempts = 100;
// The attributes a saved file keeps; the others belong to the file system (a reparse point,
// compression) or are refused on a new file.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

std::string last_error_text() { return system_error_text(::GetLastError()); }

// Writes all of `bytes`; the cause of a failure, or nothing.
std::optional<std::string> write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) return last_error_text();
        if (written == 0) return std::string(kWriteZero);
        bytes.remove_prefix(written);
    }
    return std::nullopt;
}

// The folder part of a system path with its separator ("" for a bare name), and the name.
std::pair<std::wstring, std::wstring> split_folder(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) {
        if (path.size() >= 2 && path[1] == L':') return {path.substr(0, 2), path.substr(2)};
        return {L"", path};
    }
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::wstring random_suffix() {
    static std::atomic<unsigned> counter{0};
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    const unsigned long long seed =
        static_cast<unsigned long long>(now.QuadPart) ^
        (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32) ^
        (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    constexpr std::wstring_view kAlphabet = L"abcdefghijklmnopqrstuvwxyz0123456789";
    std::wstring suffix;
    unsigned long long bits = seed;
    for (int i = 0; i < 6; ++i) {
        suffix.push_back(kAlphabet[bits % kAlphabet.size()]);
        bits = bits / kAlphabet.size() + seed * 31;
    }
    return suffix;
}

// Rewrites the file in place: opened without change, its allocation set to zero (or its end
// where the file system refuses that), all bytes written and flushed. Not atomic; used where
// replacing the file would lose something.
std::optional<std::string> rewrite_in_place(const std::wstring& path, std::string_view content) {
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return last_error_text();
    FILE_ALLOCATION_INFO none{};
    if (!::SetFileInformationByHandle(file.get(), FileAllocationInfo, &none, sizeof none)) {
        if (!::SetEndOfFile(file.get())) return last_error_text();
    }
    if (auto failed = write_all(file.get(), content)) return failed;
    if (!::FlushFileBuffers(file.get())) return last_error_text();
    if (!file.close()) return last_error_text();
    return std::nullopt;
}

struct TempFile {
    std::wstring path;
    UniqueHandle handle;
};

// A new file of our own beside `target`, or the system's error code.
std::variant<TempFile, DWORD> create_temp_beside(const std::wstring& target) {
    const auto [folder, name] = split_folder(target);
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        std::wstring path = folder + L"." + name + L"." + random_suffix();
        HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return TempFile{std::move(path), UniqueHandle(handle)};
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error;
    }
    return static_cast<DWORD>(ERROR_FILE_EXISTS);
}

// What the save of an existing file has to respect.
struct Existing {
    bool present = false;
    DWORD attributes = 0;
    DWORD links = 1;
    std::wstring final_path;  // the file a link points to, when `path` is a link
};

// Looks at the file at `path`: opening it for writing first, so that a read-only, locked or
// folder target fails with the system's own text before anything is written. A missing file
// is not an error.
std::variant<Existing, std::string> inspect(const std::wstring& path) {
    Existing existing;
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return existing;
        return system_error_text(error);
    }
    existing.present = true;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(file.get(), &info)) {
        existing.attributes = info.dwFileAttributes;
        existing.links = info.nNumberOfLinks;
    }
    // A symbolic link is saved through to the file it names, and stays a link.
    const DWORD named = ::GetFileAttributesW(path.c_str());
    if (named != INVALID_FILE_ATTRIBUTES && (named & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        const DWORD size =
            ::GetFinalPathNameByHandleW(file.get(), nullptr, 0, FILE_NAME_NORMALIZED);
        if (size > 0) {
            std::wstring final_path(size, L'\0');
            const DWORD written = ::GetFinalPathNameByHandleW(file.get(), final_path.data(), size,
                                                              FILE_NAME_NORMALIZED);
            if (written > 0 && written < size) {
                final_path.resize(written);
                existing.final_path = std::move(final_path);
            }
        }
    }
    return existing;
}

std::optional<std::string> save(const std::wstring& named_path, std::string_view content) {
    auto inspected = inspect(named_path);
    if (auto* failed = std::get_if<std::string>(&inspected)) return *failed;
    const auto existing = std::get<Existing>(inspected);
    const std::wstring& path = existing.final_path.empty() ? named_path : existing.final_path;
    // A file with other hard links stays the same file for all its names.
    if (existing.present && existing.links > 1) return rewrite_in_place(path, content);

    auto created = create_temp_beside(path);
    if (auto* error = std::get_if<DWORD>(&created)) {
        // A folder that lets us write the file but not create one beside it: in place.
        if (*error == ERROR_ACCESS_DENIED && existing.present) {
            return rewrite_in_place(path, content);
        }
        return system_error_text(*error);
    }
    auto temp = std::move(std::get<TempFile>(created));
    const auto remove_temp = [&temp] {
        temp.handle.reset();
        ::DeleteFileW(temp.path.c_str());
    };
    if (auto failed = write_all(temp.handle.get(), content)) {
        remove_temp();
        return failed;
    }
    if (!::FlushFileBuffers(temp.handle.get()) || !temp.handle.close()) {
        const auto failed = last_error_text();
        remove_temp();
        return failed;
    }
    if (!existing.present) {
        // Never over a file that appeared meanwhile: then it is replaced like any other.
        if (::MoveFileExW(temp.path.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
            return std::nullopt;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
            remove_temp();
            return system_error_text(error);
        }
    }
    // The new file takes the old one's attributes; ReplaceFileW gives it the old file's
    // security, times of creation, short name and streams.
    if (existing.attributes != 0) {
        ::SetFileAttributesW(temp.path.c_str(),
                             (existing.attributes & kKeptAttributes) | FILE_ATTRIBUTE_NORMAL);
    }
    if (::ReplaceFileW(path.c_str(), temp.path.c_str(), nullptr, REPLACEFILE_WRITE_THROUGH, nullptr,
                       nullptr)) {
        return std::nullopt;
    }
    const DWORD error = ::GetLastError();
    remove_temp();
    // The file system cannot replace files (some network shares): rewrite in place. Any
    // other refusal (access, a sharing violation) is reported.
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
        error == ERROR_INVALID_PARAMETER) {
        return rewrite_in_place(path, content);
    }
    return system_error_text(error);
}

}  // namespace

Result<std::string> open_file(const std::string& path) {
    const auto cannot_read = [&path](std::string_view cause) {
        return fail("Cannot read " + path + ": " + std::string(cause));
    };
    if (path.find('\0') != std::string::npos) return cannot_read(win::kNulInString);
    const std::wstring system = win::system_path(path);
    UniqueHandle file(::CreateFileW(system.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return cannot_read(last_error_text());

    LARGE_INTEGER size{};
    const bool known = ::GetFileSizeEx(file.get(), &size) != 0;
    const auto too_large = [&](std::uintmax_t bytes) {
        return cannot_read("the file is " + std::to_string((bytes + kMegabyte - 1) / kMegabyte) +
                           " MB, larger than the " + std::to_string(kMaxOpenSize / kMegabyte) +
                           " MB this editor opens");
    };
    if (known && static_cast<std::uintmax_t>(size.QuadPart) > kMaxOpenSize) {
        return too_large(static_cast<std::uintmax_t>(size.QuadPart));
    }
    std::string text;
    DWORD read_error = 0;
    try {
        if (known && size.QuadPart > 0) text.reserve(static_cast<std::size_t>(size.QuadPart));
        char chunk[64 * 1024];
        for (;;) {
            DWORD got = 0;
            if (!::ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr)) {
                read_error = ::GetLastError();
                break;
            }
            if (got == 0) break;
            text.append(chunk, got);
            if (text.size() > kMaxOpenSize) break;
        }
    } catch (const std::bad_alloc&) {
        return cannot_read(kOutOfMemory);
    } catch (const std::length_error&) {
        return cannot_read(kOutOfMemory);
    }
    if (read_error != 0 && read_error != ERROR_BROKEN_PIPE) {
        return cannot_read(system_error_text(read_error));
    }
    if (text.size() > kMaxOpenSize) return too_large(text.size());
    if (!is_valid_utf8(text)) return cannot_read(kInvalidUtf8);
    return text;
}

Result<Nothing> save_file(const std::string& path, const std::string& content) {
    const auto failure = path.find('\0') != std::string::npos
                             ? std::optional<std::string>(std::string(win::kNulInString))
                             : save(win::system_path(path), content);
    if (failure) return fail("Cannot save " + path + ": " + *failure);
    return Nothing{};
}

}  // namespace veltrin
