#pragma once

#include <cstdint>
#include <string>

#include "native/result.hpp"

namespace veltrin {

// The largest file open_file reads: 64 MiB. Documents of 20 MB must open; above a few tens of
// megabytes the text, its JSON answer and the page's copy of it cost several hundred megabytes,
// so a larger file is refused before it is read.
inline constexpr std::uintmax_t kMaxOpenSize = 64 * 1024 * 1024;

// The whole content of the regular file at `path` (links followed), which must be valid UTF-8;
// the bytes come through unchanged (a byte-order mark and CR/CRLF line endings included). A FIFO,
// device or socket is refused without waiting ("not a regular file"), and so is a file larger
// than kMaxOpenSize. Fails with "Cannot read {path}: {cause}".
Result<std::string> open_file(const std::string& path);

// Replaces the whole content of the file at `path` with the bytes of `content`, creating the file
// when it is missing; a symbolic link is saved through to the file it names. Normally a new file
// is written, flushed and renamed over the old one, carrying its permission bits, owner, group,
// ACL and extended attributes, so a save that fails leaves the file as it was. The file is
// rewritten in place instead (not atomic: a failure part-way leaves a partly written file) when it
// has other hard links, when its owner, group, ACL or an attribute cannot be given to a new file,
// or when the folder does not let us create or rename files. A FIFO, device or socket is refused
// ("not a regular file"). Fails with "Cannot save {path}: {cause}".
Result<Nothing> save_file(const std::string& path, const std::string& content);

}  // namespace veltrin
