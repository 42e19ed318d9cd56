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

}  // namespace veltrin
