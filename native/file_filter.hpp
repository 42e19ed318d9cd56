#pragma once

#include <string>

namespace veltrin {

// The glob pattern that matches a file name extension in any letter case ("md" gives
// "*.[mM][dD]"): the file dialogs' glob patterns are case-sensitive.
std::string any_case_extension_pattern(const std::string& extension);

// The path a save dialog answers for a typed name: with ".{extension}" added when the file
// name has no extension of its own ("notes" gives "notes.md"; "notes.txt", "a.tar.gz" and
// "notes." stay as typed; a leading dot does not start an extension, ".notes" gives
// ".notes.md"). An empty extension leaves every path as it is.
std::string with_default_extension(const std::string& path, const std::string& extension);

}  // namespace veltrin
