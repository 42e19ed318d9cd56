#pragma once

#include <string>
#include <vector>

namespace veltrin::win {

// One argument quoted so that CommandLineToArgvW (and every C runtime's argv) gives it back
// exactly: left bare when it has no blank, tab, line break or quote and is not empty;
// otherwise in quotes, with each quote escaped by a backslash and the backslashes before a
// quote or the closing quote doubled.
std::wstring quote_argument(const std::wstring& argument);

// A whole command line: the program's path in plain quotes (the first word is read without
// escapes, and a path holds no quote), then each argument quoted, separated by blanks.
std::wstring build_command_line(const std::wstring& program,
                                const std::vector<std::wstring>& arguments);

}  // namespace veltrin::win
