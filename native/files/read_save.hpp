#pragma once

#include <string>

#include "native/result.hpp"

namespace veltrin {

// The whole content of the file at `path`, which must be valid UTF-8; the bytes come through
// unchanged (a byte-order mark and CR/CRLF line endings included). Fails with
// "Cannot read {path}: {cause}".
Result<std::string> open_file(const std::string& path);

// Replaces the whole content of the file at `path` with the bytes of `content`, creating the file
// when it is missing. The old content is replaced atomically: a save that fails leaves the file as
// it was. Fails with "Cannot save {path}: {cause}".
Result<Nothing> save_file(const std::string& path, const std::string& content);

}  // namespace veltrin
