// Reading a document's image on Windows: the same checks as on Linux with the system's
// own calls (an absolute path of either form, a regular file, at most 64 MiB, an image by
// its content).

#include <windows.h>

#include <new>

#include "native/files/image_file.hpp"
#include "native/files/system_error.hpp"
#include "native/files/wide_win.hpp"

namespace veltrin {
namespace {

// Reads up to `limit` bytes more onto `out`; answers 0 or the system's error code.
DWORD read_up_to(HANDLE file, std::string& out, std::size_t limit) {
    char buffer[65536];
    while (out.size() < limit) {
        const auto wanted = static_cast<DWORD>(std::min(sizeof buffer, limit - out.size()));
        DWORD got = 0;
        if (!::ReadFile(file, buffer, wanted, &got, nullptr)) return ::GetLastError();
        if (got == 0) break;
        out.append(buffer, got);
    }
    return 0;
}

}  // namespace

Result<ImageFile> read_image_file(const std::string& path) {
    const auto cannot_show = [&path](std::string_view cause) {
        return fail("Cannot show " + path + ": " + std::string(cause));
    };
    if (path.find('\0') != std::string::npos) return cannot_show("unexpected NUL byte");
    // A drive's path (C:\ or C:/) or a share's (\\server\share or //server/share).
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    const bool absolute = (path.size() >= 3 && path[1] == ':' && separator(path[2])) ||
                          (path.size() >= 2 && separator(path[0]) && separator(path[1]));
    if (!absolute) return cannot_show("not an absolute path");
    // A folder is refused before it is opened (it opens only for its attributes).
    if (const DWORD attributes = ::GetFileAttributesW(win::system_path(path).c_str());
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return cannot_show("not a regular file");
    }
    const win::UniqueHandle file(
        ::CreateFileW(win::system_path(path).c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return cannot_show(system_error_text(::GetLastError()));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info)) {
        return cannot_show(system_error_text(::GetLastError()));
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        ::GetFileType(file.get()) != FILE_TYPE_DISK) {
        return cannot_show("not a regular file");
    }
    const auto size = (static_cast<std::uintmax_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > kMaxImageSize) return cannot_show("larger than 64 MB");

    ImageFile image;
    try {
        if (const DWORD error = read_up_to(file.get(), image.bytes, kImageSniffLength)) {
            return cannot_show(system_error_text(error));
        }
        const auto type = image_type_of(image.bytes);
        if (!type) return cannot_show("not an image");
        image.content_type = std::string(*type);
        image.bytes.reserve(static_cast<std::size_t>(size));
        if (const DWORD error = read_up_to(file.get(), image.bytes, kMaxImageSize + 1)) {
            return cannot_show(system_error_text(error));
        }
    } catch (const std::bad_alloc&) {
        return cannot_show(system_error_text(ERROR_NOT_ENOUGH_MEMORY));
    }
    if (image.bytes.size() > kMaxImageSize) return cannot_show("larger than 64 MB");
    return image;
}

}  // namespace veltrin
