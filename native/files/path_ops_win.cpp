// move_path, copy_recursive and delete_path in their Windows form:
// moves that never replace anything, a copy across volumes that never overwrites, and delete
// to the recycle bin through the shell's file operation.

#include <windows.h>

#include <optional>
#include <vector>

#include "native/files/path_ops.hpp"
#include "native/files/path_rules.hpp"
#include "native/files/system_error.hpp"
#include "native/files/wide_win.hpp"

namespace veltrin {
namespace {

using win::UniqueHandle;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool has_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

// The attributes of what `path` names, links followed; nothing when it cannot be told
// (missing, a dangling link, or any other failure).
std::optional<DWORD> followed_attributes(const std::wstring& path) {
    UniqueHandle file(::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
    return info.dwFileAttributes;
}

bool exists(const std::wstring& path) { return followed_attributes(path).has_value(); }

bool is_folder(const std::wstring& path) {
    const auto attributes = followed_attributes(path);
    return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The final path of an existing file or folder, links resolved, in the system's normal form.
std::optional<std::wstring> final_path(const std::wstring& path) {
    UniqueHandle file(::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) return std::nullopt;
    const DWORD size = ::GetFinalPathNameByHandleW(file.get(), nullptr, 0, FILE_NAME_NORMALIZED);
    if (size == 0) return std::nullopt;
    std::wstring out(size, L'\0');
    const DWORD written =
        ::GetFinalPathNameByHandleW(file.get(), out.data(), size, FILE_NAME_NORMALIZED);
    if (written == 0 || written >= size) return std::nullopt;
    out.resize(written);
    while (out.size() > 1 && out.back() == L'\\') out.pop_back();
    return out;
}

// Whether `inner` is `outer` or lies below it, whole components, letter case ignored as the
// file system ignores it.
bool same_or_inside(const std::wstring& outer, const std::wstring& inner) {
    if (inner.size() < outer.size()) return false;
    if (::CompareStringOrdinal(outer.data(), static_cast<int>(outer.size()), inner.data(),
                               static_cast<int>(outer.size()), TRUE) != CSTR_EQUAL) {
        return false;
    }
    return inner.size() == outer.size() || inner[outer.size()] == L'\\';
}

// Whether moving the folder `from` to `to` would put it inside itself. The target does not
// exist: its nearest existing folder is resolved and the rest appended.
bool lands_inside_itself(const std::string& from, const std::string& to) {
    const auto source = final_path(win::system_path(from));
    if (!source || !is_folder(*source)) return false;
    std::string rest;
    std::optional<std::string> current = to;
    while (current && !current->empty()) {
        if (const auto resolved = final_path(win::system_path(*current))) {
            const auto tail = win::to_wide(rest);
            return same_or_inside(*source, tail.empty() ? *resolved : *resolved + L"\\" + tail);
        }
        const auto name = file_name(*current);
        if (name) rest = rest.empty() ? *name : *name + "\\" + rest;
        current = parent_path(*current);
    }
    return false;
}

// Removes a file, also a read-only one.
DWORD remove_file(const std::wstring& path) {
    if (::DeleteFileW(path.c_str())) return 0;
    DWORD error = ::GetLastError();
    if (error != ERROR_ACCESS_DENIED) return error;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
        return error;
    }
    ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (::DeleteFileW(path.c_str())) return 0;
    error = ::GetLastError();
    ::SetFileAttributesW(path.c_str(), attributes);
    return error;
}

DWORD remove_folder(const std::wstring& path) {
    if (::RemoveDirectoryW(path.c_str())) return 0;
    DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
        return error;
    }
    ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (::RemoveDirectoryW(path.c_str())) return 0;
    error = ::GetLastError();
    ::SetFileAttributesW(path.c_str(), attributes);
    return error;
}

// Calls `each` for every entry of the folder `folder` but "." and "..", in the order the file
// system delivers them; the first failure (starting or advancing the search, or of `each`).
template <typename Each>
DWORD for_each_entry(const std::string& folder, Each each) {
    const std::wstring pattern = win::system_path(join_path(folder, "*"));
    WIN32_FIND_DATAW found{};
    const win::UniqueFind search(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                                    FindExSearchNameMatch, nullptr, 0));
    if (!search.valid()) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? 0 : error;
    }
    for (;;) {
        const std::wstring_view raw = found.cFileName;
        if (raw != L"." && raw != L"..") {
            if (const DWORD error = each(win::from_wide(raw), found); error != 0) return error;
        }
        if (!::FindNextFileW(search.get(), &found)) {
            const DWORD error = ::GetLastError();
            return error == ERROR_NO_MORE_FILES ? 0 : error;
        }
    }
}

// Removes `path` with everything in it; links inside are removed, never followed.
DWORD remove_tree(const std::string& path) {
    const std::wstring system = win::system_path(path);
    const DWORD attributes = ::GetFileAttributesW(system.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return ::GetLastError();
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return remove_file(system);
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return remove_folder(system);
    const DWORD error =
        for_each_entry(path, [&](const std::string& name, const WIN32_FIND_DATAW& found) {
            const auto child = join_path(path, name);
            if (win::is_folder_not_link(found)) return remove_tree(child);
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                return remove_folder(win::system_path(child));
            }
            return remove_file(win::system_path(child));
        });
    if (error != 0) return error;
    return remove_folder(system);
}

// Creates every missing folder above `path`.
DWORD make_parents(const std::string& path) {
    const auto parent = parent_path(path);
    if (!parent || parent->empty()) return 0;
    const std::wstring system = win::system_path(*parent);
    const DWORD attributes = ::GetFileAttributesW(system.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return 0;
    if (const DWORD error = make_parents(*parent); error != 0) return error;
    if (::CreateDirectoryW(system.c_str(), nullptr)) return 0;
    const DWORD error = ::GetLastError();
    return error == ERROR_ALREADY_EXISTS ? 0 : error;
}

// Copies one file (a link inside a tree as a link), never over anything at the target.
DWORD copy_file(const std::wstring& src, const std::wstring& dst, bool link) {
    DWORD flags = COPY_FILE_FAIL_IF_EXISTS;
    if (link) flags |= COPY_FILE_COPY_SYMLINK;
    if (::CopyFileExW(src.c_str(), dst.c_str(), nullptr, nullptr, nullptr, flags)) return 0;
    return ::GetLastError();
}

DWORD copy_tree(const std::string& src, const std::string& dst) {
    const std::wstring target = win::system_path(dst);
    // Created new: a folder already at the target is an error, never merged into.
    if (!::CreateDirectoryExW(win::system_path(src).c_str(), target.c_str(), nullptr) &&
        !::CreateDirectoryW(target.c_str(), nullptr)) {
        return ::GetLastError();
    }
    return for_each_entry(src, [&](const std::string& name, const WIN32_FIND_DATAW& found) {
        const auto child = join_path(src, name);
        const auto child_target = join_path(dst, name);
        if (win::is_folder_not_link(found)) return copy_tree(child, child_target);
        const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        return copy_file(win::system_path(child), win::system_path(child_target), link);
    });
}

}  // namespace

Result<Nothing> copy_recursive(const std::string& src, const std::string& dst) {
    if (has_nul(src) || has_nul(dst)) return fail(std::string(win::kNulInString));
    const std::wstring source = win::system_path(src);
    const auto attributes = followed_attributes(source);
    if (!attributes) {
        // The system's own reason: missing, a dangling link, no access.
        const DWORD named = ::GetFileAttributesW(source.c_str());
        if (named == INVALID_FILE_ATTRIBUTES) return fail(system_error_text(::GetLastError()));
        return fail(system_error_text(ERROR_FILE_NOT_FOUND));
    }
    if ((*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        if (const DWORD error = make_parents(dst); error != 0)
            return fail(system_error_text(error));
        if (const DWORD error = copy_tree(src, dst); error != 0) {
            return fail(system_error_text(error));
        }
        return Nothing{};
    }
    if (const DWORD error = copy_file(source, win::system_path(dst), false); error != 0) {
        return fail(system_error_text(error));
    }
    return Nothing{};
}

Result<Nothing> move_path(const std::string& from, const std::string& to, const MoveSeams& seams) {
    if (has_nul(from) || has_nul(to)) {
        return fail("Cannot move " + from + ": " + std::string(win::kNulInString));
    }
    if (lands_inside_itself(from, to)) {
        return fail("Cannot move " + from + " into " + to +
                    ": a folder cannot be moved into itself or one of its own folders");
    }
    const std::wstring source = win::system_path(from);
    const std::wstring target = win::system_path(to);
    if (exists(target)) return fail(to + " already exists");
    if (seams.after_check) seams.after_check();

    // Without MOVEFILE_REPLACE_EXISTING the system refuses to replace anything, and without
    // MOVEFILE_COPY_ALLOWED it refuses another volume, which the copy below handles.
    if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return Nothing{};
    const DWORD renamed = ::GetLastError();
    if (renamed == ERROR_ALREADY_EXISTS || renamed == ERROR_FILE_EXISTS) {
        return fail(to + " already exists");
    }
    if (auto copied = copy_recursive(from, to); !copied) {
        return fail("Cannot move " + from + ": " + copied.error());
    }
    if (const DWORD error = remove_tree(from); error != 0) {
        return fail("Copied to " + to + " but failed to remove " + from + ": " +
                    system_error_text(error));
    }
    return Nothing{};
}

namespace {

Error creation_failure(const std::string& path, DWORD error) {
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        return fail(path + " already exists");
    }
    return fail("Cannot create " + path + ": " + system_error_text(error));
}

}  // namespace

Result<std::string> create_file(const std::string& dir, const std::string& name) {
    const std::string path = join_path(dir, name);
    if (has_nul(path)) return fail("Cannot create " + path + ": " + std::string(win::kNulInString));
    // CREATE_NEW: an existing file or folder is never opened.
    UniqueHandle file(::CreateFileW(win::system_path(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return creation_failure(path, ::GetLastError());
    return path;
}

Result<std::string> create_dir(const std::string& dir, const std::string& name) {
    const std::string path = join_path(dir, name);
    if (has_nul(path)) return fail("Cannot create " + path + ": " + std::string(win::kNulInString));
    if (!::CreateDirectoryW(win::system_path(path).c_str(), nullptr)) {
        return creation_failure(path, ::GetLastError());
    }
    return path;
}

namespace {

// The shell file operation's own codes (they are not system error codes) that a delete can
// meet, in words.
std::string shell_operation_text(int code) {
    switch (code) {
        case 0x71:
            return "the source and the destination are the same file";
        case 0x78:
            return "access denied by the security settings of the item";
        case 0x7C:
            return "the path is not valid";
        case 0x4C7:
            return "the operation was cancelled";
        case 0x10000:
            return "an unknown error occurred at the destination";
        default:
            return system_error_text(static_cast<unsigned long>(code));
    }
}

}  // namespace

Result<Nothing> delete_path(const std::string& path) {
    const auto cannot_delete = [&path](const std::string& cause) {
        return fail("Cannot delete " + path + ": " + cause);
    };
    // An empty path would name the working folder and a NUL would cut the path short:
    // neither may reach the recycle bin.
    if (path.empty()) return cannot_delete(system_error_text(ERROR_FILE_NOT_FOUND));
    if (has_nul(path)) return cannot_delete(std::string(win::kNulInString));
    // The shell wants a full path in the classic form.
    const std::wstring wide = win::to_wide(path);
    const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return cannot_delete(system_error_text(::GetLastError()));
    std::wstring full(needed, L'\0');
    const DWORD written = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (written == 0 || written >= needed) {
        return cannot_delete(system_error_text(::GetLastError()));
    }
    full.resize(written);
    if (::GetFileAttributesW(full.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return cannot_delete(system_error_text(::GetLastError()));
    }
    // The list of items ends with two NULs.
    full.push_back(L'\0');
    full.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = full.c_str();
    // To the recycle bin, without questions or progress; the system asks only when an item
    // would be destroyed outright instead.
    operation.fFlags =
        FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI | FOF_WANTNUKEWARNING;
    const int result = ::SHFileOperationW(&operation);
    if (result != 0) return cannot_delete(shell_operation_text(result));
    if (operation.fAnyOperationsAborted) return cannot_delete(shell_operation_text(0x4C7));
    return Nothing{};
}

}  // namespace veltrin
