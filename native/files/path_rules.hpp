#pragma once

#include <optional>
#include <string>

namespace veltrin {

// The folder part of a path by its components: repeated and trailing "/" and "."
// components are ignored; "" and "/" have no parent, and "a.md" has the empty parent.
std::optional<std::string> parent_path(const std::string& path);

// The last component of a path, when it is a name: "", "/" and a path ending in ".." have
// none.
std::optional<std::string> file_name(const std::string& path);

// Appends a name, or a relative path, to a folder path: folder, "/", name. No "/" is added
// when the folder is empty or already ends in "/"; an absolute name ("/x") replaces the
// folder altogether. Nothing is normalised.
std::string join_path(const std::string& folder, const std::string& name);

// `path` made absolute against the absolute folder `folder`, with its text otherwise as
// given (nothing is normalised). An absolute or empty path, or a folder that is empty or not
// absolute, leaves the path unchanged.
std::string absolute_path(const std::string& path, const std::string& folder);

// Whether `inner` is `outer` itself or lies below it, comparing whole components. Both must
// be canonical absolute paths (no "." or ".." components, no repeated or trailing "/").
bool is_same_or_inside(const std::string& outer, const std::string& inner);

}  // namespace veltrin
