#pragma once

#include <string>

namespace veltrin {

#ifdef _WIN32
// The display form of a Windows failure: the system message table's text for `code` (for a
// code with the NT-status bit, the NT layer's text) with trailing white space removed,
// followed by " (os error N)", for example "The system cannot find the file specified.
// (os error 2)". When the lookup fails: "OS Error N (FormatMessageW() returned error M)".
std::string system_error_text(unsigned long code);
#else
// The display form of an operating-system failure: the C library's message for `errnum` with
// trailing white space removed, followed by " (os error N)", for example
// "No such file or directory (os error 2)".
std::string system_error_text(int errnum);
#endif

}  // namespace veltrin
