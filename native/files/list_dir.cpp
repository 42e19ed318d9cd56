#include "native/files/list_dir.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/ucasemap.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "native/files/path_rules.hpp"
#include "native/files/system_error.hpp"
#include "native/utf8.hpp"

namespace veltrin {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const noexcept { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

struct CaseMapCloser {
    void operator()(UCaseMap* map) const noexcept { ucasemap_close(map); }
};

// A case map for the root locale, so the order never depends on the process locale.
UCaseMap* root_case_map() {
    thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<UCaseMap, CaseMapCloser>(ucasemap_open("", 0, &status));
    }();
    return map.get();
}

Error list_failure(const std::string& path, const std::string& cause) {
    return fail("Cannot list " + path + ": " + cause);
}

// The link test: a directory that is not a symbolic link. The file system's type answer is
// used when it has one; only an unknown type costs an lstat, which does not follow links.
bool is_directory_entry(int dir_fd, const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
    struct stat info {};
    if (fstatat(dir_fd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return S_ISDIR(info.st_mode);
}

}  // namespace

std::string lower_case_key(std::string_view utf8_name) {
    // Plain ASCII, the common case, lower-cases byte by byte exactly as ICU would.
    if (std::all_of(utf8_name.begin(), utf8_name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string lowered(utf8_name);
        for (char& c : lowered) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return lowered;
    }
    UCaseMap* map = root_case_map();
    if (map == nullptr || utf8_name.empty()) return std::string(utf8_name);
    // Lower-casing can grow a name (U+0130 becomes two code points); retry once with the
    // size ICU asks for.
    std::string lowered(utf8_name.size() + 8, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length =
            ucasemap_utf8ToLower(map, lowered.data(), static_cast<int32_t>(lowered.size()),
                                 utf8_name.data(), static_cast<int32_t>(utf8_name.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            lowered.assign(static_cast<std::size_t>(length), '\0');
            continue;
        }
        if (U_FAILURE(status)) return std::string(utf8_name);
        lowered.resize(static_cast<std::size_t>(length));
        return lowered;
    }
    return std::string(utf8_name);
}

Result<std::vector<DirEntry>> list_dir(const std::string& path) {
    if (path.empty()) return list_failure(path, system_error_text(ENOENT));
    if (path.find('\0') != std::string::npos) {
        return list_failure(path, "file name contained an unexpected NUL byte");
    }
    DirHandle dir(opendir(path.c_str()));
    if (!dir) return list_failure(path, system_error_text(errno));
    const int dir_fd = dirfd(dir.get());
    // A folder path that is valid UTF-8 (every path the page sends) joined with a converted
    // name gives the same text as converting the joined bytes, without a second pass.
    const bool folder_is_utf8 = is_valid_utf8(path);

    std::vector<DirEntry> entries;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir.get());
        // The end of the folder and a read error both end the listing; what was gathered
        // is answered.
        if (entry == nullptr) break;
        const std::string_view raw = entry->d_name;
        if (raw.empty() || raw.front() == '.') continue;  // ".", ".." and every dot-name
        std::string name = to_utf8_lossy(raw);
        std::string joined = folder_is_utf8 ? join_path(path, name)
                                            : to_utf8_lossy(join_path(path, std::string(raw)));
        entries.push_back({std::move(name), std::move(joined), is_directory_entry(dir_fd, *entry)});
    }
    sort_listing(entries);
    return entries;
}

}  // namespace veltrin
