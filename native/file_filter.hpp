#pragma once

#include <string>

namespace veltrin {

// The glob pattern that matches a file name extension in any letter case ("md" gives
// "*.[mM][dD]"): the file dialogs' glob patterns are case-sensitive.
std::string any_case_extension_pattern(const std::string& extension);

}  // namespace veltrin
