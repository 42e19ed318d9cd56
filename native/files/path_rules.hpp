#pragma once

#include <optional>
#include <string>

namespace veltrin {

// The two ways of reading a path: POSIX ("/" separates, "/" is the root) and Windows (backslash
// and "/" separate; a drive such as C: or a share such as \\server\share comes first). Each
// build reads paths its own system's way; the other way stays available for tests.
enum class PathStyle { posix, windows };

#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::posix;
#endif

// The folder part of a path by its components: repeated and trailing separators and "."
// components are ignored; "" and a root ("/"; on Windows also C:, C:\, \ and
// \\server\share\) have no parent, and "a.md" has the empty parent.
std::optional<std::string> parent_path(const std::string& path, PathStyle style = kNativePathStyle);

// The last component of a path, when it is a name: "", a root and a path ending in ".." have
// none.
std::optional<std::string> file_name(const std::string& path, PathStyle style = kNativePathStyle);

// Appends a name, or a relative path, to a folder path: folder, separator ("/", or a backslash
// on Windows), name. No separator is added when the folder is empty or already ends in one (on
// Windows also when it is a bare drive such as C:). An absolute name ("/x"; on Windows one with
// a drive or share, D:\x or \\server\share\x) replaces the folder altogether; on Windows a
// name that begins with a separator but has no drive keeps only the folder's drive or share in
// front of it. Nothing is normalised.
std::string join_path(const std::string& folder, const std::string& name,
                      PathStyle style = kNativePathStyle);

// `path` made absolute against the absolute folder `folder`, with its text otherwise as
// given (nothing is normalised). An absolute or empty path (on Windows also one with a drive
// or a root of its own), or a folder that is empty or not absolute, leaves the path unchanged.
std::string absolute_path(const std::string& path, const std::string& folder,
                          PathStyle style = kNativePathStyle);

// Whether `inner` is `outer` itself or lies below it, comparing whole components. Both must
// be canonical absolute paths (no "." or ".." components, no repeated or trailing "/").
bool is_same_or_inside(const std::string& outer, const std::string& inner);

}  // namespace veltrin
