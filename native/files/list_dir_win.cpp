// list_dir in its Windows form: one folder search with the basic information level, the link
// test on the attributes the search delivers, and the shared listing order.

#include <windows.h>

#include <algorithm>

#include "native/files/list_dir.hpp"
#include "native/files/path_rules.hpp"
#include "native/files/system_error.hpp"
#include "native/files/wide_win.hpp"

namespace veltrin {
namespace {

Error list_failure(const std::string& path, const std::string& cause) {
    return fail("Cannot list " + path + ": " + cause);
}

// One UTF-16 unit through the system's invariant lower- or upper-case mapping.
wchar_t map_case(wchar_t c, DWORD flag) {
    wchar_t out = c;
    if (::LCMapStringEx(LOCALE_NAME_INVARIANT, flag, &c, 1, &out, 1, nullptr, nullptr, 0) != 1) {
        return c;
    }
    return out;
}

// A letter with case: one that the case mappings change, or that is itself their result.
bool is_cased(wchar_t c) {
    return map_case(c, LCMAP_LOWERCASE) != c || map_case(c, LCMAP_UPPERCASE) != c;
}

// Marks and punctuation that the final-sigma rule looks through.
bool is_case_ignorable(wchar_t c) {
    if (c == L'\'' || c == L'.' || c == L':' || c == 0x00B7 || c == 0x2019 || c == 0x00AD) {
        return true;
    }
    WORD type = 0;
    return ::GetStringTypeW(CT_CTYPE3, &c, 1, &type) && (type & C3_NONSPACING) != 0;
}

// Whether the capital sigma at `at` ends a word: a cased letter before it and none after it,
// looking through case-ignorable characters on both sides.
bool is_final_sigma(std::wstring_view text, std::size_t at) {
    bool cased_before = false;
    for (std::size_t i = at; i-- > 0;) {
        if (is_case_ignorable(text[i])) continue;
        cased_before = is_cased(text[i]);
        break;
    }
    if (!cased_before) return false;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (is_case_ignorable(text[i])) continue;
        return !is_cased(text[i]);
    }
    return true;
}

}  // namespace

std::string lower_case_key(std::string_view utf8_name) {
    // Plain ASCII, the common case, lower-cases byte by byte.
    if (std::all_of(utf8_name.begin(), utf8_name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string lowered(utf8_name);
        for (char& c : lowered) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return lowered;
    }
    const std::wstring name = win::to_wide(utf8_name);
    std::wstring simple(name.size(), L'\0');
    const int mapped = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, name.data(),
                                       static_cast<int>(name.size()), simple.data(),
                                       static_cast<int>(simple.size()), nullptr, nullptr, 0);
    if (mapped != static_cast<int>(name.size())) return std::string(utf8_name);
    // The system maps one unit to one unit; the full mapping differs from that in two places:
    // U+0130 becomes i with a combining dot above, and a word-final capital sigma becomes the
    // final form.
    std::wstring full;
    full.reserve(simple.size() + 2);
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == 0x0130) {
            full += L"i\u0307";
        } else if (name[i] == 0x03A3) {
            full.push_back(is_final_sigma(name, i) ? L'\u03C2' : L'\u03C3');
        } else {
            full.push_back(simple[i]);
        }
    }
    return win::from_wide(full);
}

Result<std::vector<DirEntry>> list_dir(const std::string& path) {
    if (path.empty()) return list_failure(path, system_error_text(ERROR_PATH_NOT_FOUND));
    if (path.find('\0') != std::string::npos) {
        return list_failure(path, std::string(win::kNulInString));
    }
    const std::wstring pattern = win::system_path(join_path(path, "*"));
    WIN32_FIND_DATAW found{};
    const win::UniqueFind search(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                                    FindExSearchNameMatch, nullptr, 0));
    if (!search.valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return std::vector<DirEntry>{};
        return list_failure(path, system_error_text(error));
    }
    std::vector<DirEntry> entries;
    do {
        const std::wstring_view raw = found.cFileName;
        if (raw == L"." || raw == L"..") continue;
        std::string name = win::from_wide(raw);
        if (name.front() == '.') continue;  // every dot-name, files and folders alike
        std::string joined = join_path(path, name);
        entries.push_back({std::move(name), std::move(joined), win::is_folder_not_link(found)});
        // Any failure to advance, the normal end included, ends the listing with what was
        // gathered.
    } while (::FindNextFileW(search.get(), &found));
    sort_listing(entries);
    return entries;
}

}  // namespace veltrin
