// rename_path and move_to_dir, the same on every system: each names the target and hands
// the move to the system's move_path (path_ops.cpp, path_ops_win.cpp).
#include "native/files/path_ops.hpp"
#include "native/files/path_rules.hpp"

namespace veltrin {

namespace {

constexpr const char* kNotAName =
    "a new name is a file name, not empty, \".\", \"..\" or one with \"/\"";
constexpr const char* kNotANameWindows =
    "a new name is a file name, not empty, \".\", \"..\" or one with \"/\" or \"\\\"";

}  // namespace

Result<Nothing> rename_path(const std::string& from, const std::string& new_name) {
    // A new name keeps the file in its folder: a path would move it elsewhere.
    constexpr bool kWindows = kNativePathStyle == PathStyle::windows;
    const bool separator = new_name.find('/') != std::string::npos ||
                           (kWindows && new_name.find('\\') != std::string::npos);
    if (new_name.empty() || new_name == "." || new_name == ".." || separator) {
        return fail("Cannot rename " + from + " to \"" + new_name +
                    "\": " + (kWindows ? kNotANameWindows : kNotAName));
    }
    const auto parent = parent_path(from);
    if (!parent) return fail(from + " has no parent directory");
    return move_path(from, join_path(*parent, new_name));
}

Result<Nothing> move_to_dir(const std::string& from, const std::string& dest_dir) {
    const auto name = file_name(from);
    if (!name) return fail(from + " has no file name");
    return move_path(from, join_path(dest_dir, *name));
}

}  // namespace veltrin
