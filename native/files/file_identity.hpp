#pragma once

#include <optional>
#include <string>

namespace veltrin {

// A short text that changes whenever the file at `path` (links followed) is written or
// replaced: its device, inode, size and modification time to the nanosecond. Nothing when no
// file is there (missing, or a link that points nowhere) or it cannot be looked at. The page
// keeps the identity it saw at open and save time and compares it later to notice changes
// made by other programs.
std::optional<std::string> file_identity(const std::string& path);

}  // namespace veltrin
