#pragma once

#include <string>

namespace veltrin {

// The display form of an operating-system failure: the C library's message for `errnum` with
// trailing white space removed, followed by " (os error N)", for example
// "No such file or directory (os error 2)".
std::string system_error_text(int errnum);

}  // namespace veltrin
