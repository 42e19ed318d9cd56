#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrin {

// What `--help`, `-h` or `--version` on the command line asks to print instead of starting
// the program: the first of them wins. nullopt when none is given; every other argument,
// option-like or not, is left to the start-up (an unknown option is passed over as a path).
std::optional<std::string> information_request(const std::vector<std::string>& command_line,
                                               std::string_view version);

}  // namespace veltrin
