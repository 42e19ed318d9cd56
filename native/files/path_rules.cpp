#include "native/files/path_rules.hpp"

#include <string_view>
#include <vector>

namespace veltrin {

namespace {

enum class Kind { root, current, parent, name };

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
    while (i <= path.size()) {
        const auto slash = path.find('/', i);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        const auto piece = path.substr(i, end - i);
        if (piece == ".") {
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

}  // namespace

std::optional<std::string> parent_path(const std::string& path) {
    const auto parts = components(path);
    if (parts.empty() || parts.back().kind == Kind::root) return std::nullopt;
    if (parts.size() == 1) return std::string();
    return path.substr(0, parts[parts.size() - 2].end);
}

std::optional<std::string> file_name(const std::string& path) {
    const auto parts = components(path);
    if (parts.empty() || parts.back().kind != Kind::name) return std::nullopt;
    return path.substr(parts.back().begin, parts.back().end - parts.back().begin);
}

std::string join_path(const std::string& folder, const std::string& name) {
    if (!name.empty() && name.front() == '/') return name;
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string absolute_path(const std::string& path, const std::string& folder) {
    if (path.empty() || path.front() == '/' || folder.empty() || folder.front() != '/') {
        return path;
    }
    return join_path(folder, path);
}

bool is_same_or_inside(const std::string& outer, const std::string& inner) {
    if (outer == "/") return !inner.empty() && inner.front() == '/';
    if (inner.size() < outer.size() || inner.compare(0, outer.size(), outer) != 0) return false;
    return inner.size() == outer.size() || inner[outer.size()] == '/';
}

}  // namespace veltrin
