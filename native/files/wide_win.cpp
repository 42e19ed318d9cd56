/*
 * Converts text between UTF-8 and UTF-16, and readies paths and folder entries for the Windows
 * file calls. to_wide leaves the decoding to the system; the way back runs through convert, one
 * loop that from_wide and from_wide_strict share, differing only in what they do about a lone
 * surrogate. system_path builds on to_wide and falls back to the plain converted path when the
 * full path cannot be had.
 */
#include "native/files/wide_win.hpp"

#include <vector>

namespace veltrin::win {

std::wstring to_wide(std::string_view utf8) {
    // The system call reports an error for a length of 0, so empty text is answered first.
    if (utf8.empty()) return {};
    // With no buffer the call only measures. The length is passed explicitly, so no closing NUL is
    // counted in the size.
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                          size);
    return wide;
}

namespace {

bool is_high(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Converts code unit by code unit; `unpaired` tells whether a lone surrogate was met.
std::string convert(std::wstring_view wide, bool& unpaired) {
    std::string out;
    out.reserve(wide.size());
    unpaired = false;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const wchar_t c = wide[i];
        // The bounds test comes before the look at the next unit, so a high surrogate at the very
        // end counts as unpaired.
        if (is_high(c) && i + 1 < wide.size() && is_low(wide[i + 1])) {
            append_utf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                                 (static_cast<char32_t>(wide[i + 1]) - 0xDC00));
            // The low half was used with the high one; without this step it would be met again as
            // a lone surrogate.
            ++i;
        } else if (is_high(c) || is_low(c)) {
            unpaired = true;
            append_utf8(out, 0xFFFD);
        } else {
            append_utf8(out, static_cast<char32_t>(c));
        }
    }
    return out;
}

}  // namespace

std::string from_wide(std::wstring_view wide) {
    bool unpaired = false;
    return convert(wide, unpaired);
}

std::optional<std::string> from_wide_strict(std::wstring_view wide) {
    bool unpaired = false;
    auto text = convert(wide, unpaired);
    if (unpaired) return std::nullopt;
    return text;
}

std::wstring system_path(std::string_view utf8_path) {
    std::wstring path = to_wide(utf8_path);
    // Below this length every path works in its classic form (a folder leaves room for the
    // 8.3 name the system may append).
    constexpr std::size_t kClassicLimit = 248;
    if (path.size() < kClassicLimit || path.starts_with(L"\\\\?\\") ||
        path.starts_with(L"\\\\.\\")) {
        return path;
    }
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::wstring full(needed, L'\0');
    const DWORD written = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    // A count that does not fit means the full path grew between the two calls, as a change of the
    // current folder can cause.
    if (written == 0 || written >= needed) return path;
    full.resize(written);
    // A network path swaps its two leading backslashes for the UNC prefix: \\server\share\a
    // becomes \\?\UNC\server\share\a.
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

bool is_folder_not_link(const WIN32_FIND_DATAW& found) {
    constexpr DWORD kNameSurrogateBit = 0x20000000;
    const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // dwReserved0 holds a reparse tag only when the reparse attribute is set, so both are tested.
    const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                      (found.dwReserved0 & kNameSurrogateBit) != 0;
    return folder && !link;
}

}  // namespace veltrin::win
