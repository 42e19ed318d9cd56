/*
 * Takes path text apart and puts it together without asking the file system. A splitter for each
 * style turns a path into components stored as offsets, and the parent and name functions slice
 * the original string at those offsets, so separators and case come back as written. Joining and
 * making absolute look at how each path begins and then concatenate. The exported functions pick
 * the Windows or POSIX variant by style, while the containment test at the end compares raw text
 * and knows only "/".
 */
#include "native/files/path_rules.hpp"

#include <string_view>
#include <vector>

namespace veltrin {

namespace {

enum class Kind { root, current, parent, name };

// A half-open range [begin, end) into the string that was split. It holds no text, so it is
// meaningful only together with that same string.
struct Component {
    Kind kind;
    std::size_t begin;
    std::size_t end;
};

// Splits a POSIX path the way a path library reads it: a leading "/" is the root, empty
// pieces and "." pieces are dropped, except a "." that starts a relative path.
std::vector<Component> components(std::string_view path) {
    std::vector<Component> parts;
    std::size_t i = 0;
    if (!path.empty() && path[0] == '/') {
        parts.push_back({Kind::root, 0, 1});
        i = 1;
    }
    // "/a//b/" gives the root [0,1), "a" [1,2) and "b" [4,5); the empty pieces at 3 and 6 add
    // nothing.
    while (i <= path.size()) {
        const auto slash = path.find('/', i);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        const auto piece = path.substr(i, end - i);
        if (piece == ".") {
            // Offset 0 means nothing precedes the dot: "./a" keeps it, "a/./b" and "/./a" do not.
            if (i == 0) parts.push_back({Kind::current, i, end});
        } else if (piece == "..") {
            parts.push_back({Kind::parent, i, end});
        } else if (!piece.empty()) {
            parts.push_back({Kind::name, i, end});
        }
        if (slash == std::string_view::npos) break;
        i = slash + 1;
    }
    return parts;
}

std::optional<std::string> posix_parent_path(const std::string& path) {
    const auto parts = components(path);
    // The root is pushed first or not at all, so it can be last only when it stands alone.
    if (parts.empty() || parts.back().kind == Kind::root) return std::nullopt;
    if (parts.size() == 1) return std::string();
    // Cutting at the end of the previous component drops the separators after it: "/a//b/" gives
    // "/a". For "/a" the previous component is the root itself, which leaves "/".
    return path.substr(0, parts[parts.size() - 2].end);
}

std::optional<std::string> posix_file_name(const std::string& path) {
    const auto parts = components(path);
    if (parts.empty() || parts.back().kind != Kind::name) return std::nullopt;
    return path.substr(parts.back().begin, parts.back().end - parts.back().begin);
}

std::string posix_join_path(const std::string& folder, const std::string& name) {
    if (!name.empty() && name.front() == '/') return name;
    // An empty folder must not gain a separator, or the relative name "a" would become the
    // absolute "/a".
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string posix_absolute_path(const std::string& path, const std::string& folder) {
    if (path.empty() || path.front() == '/' || folder.empty() || folder.front() != '/') {
        return path;
    }
    return posix_join_path(folder, path);
}

// A Windows path read the way the system's path functions read it: an optional prefix (a
// drive "C:", a share "\\server\share", a device "\\.\name" or an extended-length form
// "\\?\..."), an optional root separator, then the components. In the extended-length form
// only the backslash separates.
struct WindowsPath {
    enum class Prefix { none, drive, share, device, verbatim };
    Prefix prefix = Prefix::none;
    // The prefix is [0, prefix_end); root separators, if written, start right there.
    std::size_t prefix_end = 0;
    bool has_root = false;
    std::size_t root_end = 0;  // end of prefix and root
    std::vector<Component> parts;
};

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

WindowsPath split_windows(std::string_view path) {
    WindowsPath split;
    bool verbatim = false;
    // Reads `verbatim` by reference, so setting it below also changes where `piece_end` stops. An
    // index past the end answers false, which ends the skipping loops.
    const auto separator_at = [&](std::size_t i) {
        return i < path.size() && (path[i] == '\\' || (!verbatim && path[i] == '/'));
    };
    // The end of the piece that starts at `from`: the next separator or the end.
    const auto piece_end = [&](std::size_t from) {
        std::size_t i = from;
        while (i < path.size() && !separator_at(i)) ++i;
        return i;
    };
    // Tested before the share form, which would also match these two leading backslashes.
    if (path.starts_with("\\\\?\\")) {
        verbatim = true;
        split.prefix = WindowsPath::Prefix::verbatim;
        const std::string_view rest = path.substr(4);
        if (rest.size() >= 4 && (rest.starts_with("UNC\\") || rest.starts_with("unc\\"))) {
            // The server name starts at 8, after "\\?\UNC\". For "\\?\UNC\srv\share\a" the server
            // ends at 11 and the prefix at 17.
            const auto server_end = piece_end(8);
            split.prefix_end = server_end < path.size() ? piece_end(server_end + 1) : server_end;
        } else if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == ':') {
            split.prefix_end = 6;
        } else {
            split.prefix_end = piece_end(4);
        }
    } else if (path.starts_with("\\\\.\\") || path.starts_with("//./")) {
        split.prefix = WindowsPath::Prefix::device;
        split.prefix_end = piece_end(4);
    } else if (path.size() >= 2 && separator_at(0) && separator_at(1)) {
        split.prefix = WindowsPath::Prefix::share;
        // "\\server\share\a" has its server end at 8 and its prefix at 14. With no share written,
        // the prefix ends with the server name.
        const auto server_end = piece_end(2);
        split.prefix_end = server_end < path.size() ? piece_end(server_end + 1) : server_end;
    } else if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') {
        split.prefix = WindowsPath::Prefix::drive;
        split.prefix_end = 2;
    }
    std::size_t i = split.prefix_end;
    // This tells "C:\a", which has a root, from "C:a", which has a drive but no root.
    if (separator_at(i)) {
        split.has_root = true;
        while (separator_at(i)) ++i;
    }
    // A share or device has a root of its own, written or not.
    if (split.prefix == WindowsPath::Prefix::share || split.prefix == WindowsPath::Prefix::device) {
        // Lets "\\server\share" without a trailing separator serve as the base in
        // `windows_absolute_path`, which requires a root.
        split.has_root = true;
    }
    split.root_end = i;
    const bool starts_bare = split.prefix == WindowsPath::Prefix::none && !split.has_root;
    while (i < path.size()) {
        const auto end = piece_end(i);
        const auto piece = path.substr(i, end - i);
        if (piece == ".") {
            if (starts_bare && i == 0) split.parts.push_back({Kind::current, i, end});
        } else if (piece == "..") {
            split.parts.push_back({Kind::parent, i, end});
        } else if (!piece.empty()) {
            split.parts.push_back({Kind::name, i, end});
        }
        // Skipping the whole run leaves `i` on a non-separator or at the end, so every pass
        // consumes at least one character.
        i = end;
        while (separator_at(i)) ++i;
    }
    return split;
}

std::optional<std::string> windows_parent_path(const std::string& path) {
    const auto split = split_windows(path);
    // Unlike the POSIX splitter, this one keeps the root out of `parts`, so "C:", "C:\" and "\"
    // all end here.
    if (split.parts.empty()) return std::nullopt;
    // "C:\a" gives "C:\", "C:a" gives "C:" and "a" gives the empty string.
    if (split.parts.size() == 1) {
        // What precedes the only component: its drive, share and root as written.
        return path.substr(0, split.parts.front().begin);
    }
    return path.substr(0, split.parts[split.parts.size() - 2].end);
}

std::optional<std::string> windows_file_name(const std::string& path) {
    const auto split = split_windows(path);
    if (split.parts.empty() || split.parts.back().kind != Kind::name) return std::nullopt;
    return path.substr(split.parts.back().begin, split.parts.back().end - split.parts.back().begin);
}

std::string windows_join_path(const std::string& folder, const std::string& name) {
    const auto appended = split_windows(name);
    // A drive is enough to replace the folder, even without a root: "D:x" is returned as it is.
    if (appended.prefix != WindowsPath::Prefix::none) return name;
    const auto base = split_windows(folder);
    // "C:\a" joined with "\b" gives "C:\b". A folder without a prefix contributes nothing.
    if (appended.has_root) return folder.substr(0, base.prefix_end) + name;
    const bool ends_in_separator =
        !folder.empty() && (folder.back() == '\\' ||
                            (base.prefix != WindowsPath::Prefix::verbatim && folder.back() == '/'));
    // "C:" and "a" become "C:a"; a backslash between them would change the meaning from the
    // drive's current folder to its root.
    const bool bare_drive =
        base.prefix == WindowsPath::Prefix::drive && base.prefix_end == folder.size();
    if (folder.empty() || ends_in_separator || bare_drive) return folder + name;
    return folder + "\\" + name;
}

std::string windows_absolute_path(const std::string& path, const std::string& folder) {
    const auto own = split_windows(path);
    if (path.empty() || own.prefix != WindowsPath::Prefix::none || own.has_root) return path;
    const auto base = split_windows(folder);
    // The base needs both parts: "C:a" and "\a" each depend on a current folder or drive, so they
    // cannot make a path absolute.
    if (base.prefix == WindowsPath::Prefix::none || !base.has_root) return path;
    return windows_join_path(folder, path);
}

}  // namespace

std::optional<std::string> parent_path(const std::string& path, PathStyle style) {
    return style == PathStyle::windows ? windows_parent_path(path) : posix_parent_path(path);
}

std::optional<std::string> file_name(const std::string& path, PathStyle style) {
    return style == PathStyle::windows ? windows_file_name(path) : posix_file_name(path);
}

std::string join_path(const std::string& folder, const std::string& name, PathStyle style) {
    return style == PathStyle::windows ? windows_join_path(folder, name)
                                       : posix_join_path(folder, name);
}

std::string absolute_path(const std::string& path, const std::string& folder, PathStyle style) {
    return style == PathStyle::windows ? windows_absolute_path(path, folder)
                                       : posix_absolute_path(path, folder);
}

bool is_same_or_inside(const std::string& outer, const std::string& inner) {
    // The general test below expects a separator just after `outer`, but "/" already ends in it:
    // for "/a" it would look at "a" and answer false.
    if (outer == "/") return !inner.empty() && inner.front() == '/';
    if (inner.size() < outer.size() || inner.compare(0, outer.size(), outer) != 0) return false;
    // A matching prefix must end at a component boundary: "/a/b" contains "/a/b/c" but not
    // "/a/bc". Comparing sizes first keeps the index within `inner`.
    return inner.size() == outer.size() || inner[outer.size()] == '/';
}

}  // namespace veltrin
