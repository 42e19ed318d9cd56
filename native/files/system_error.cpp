#include "native/files/system_error.hpp"

#include <string.h>  // strerror_r lives only in the C header

#include <array>

namespace veltrin {
namespace {

// glibc declares the GNU strerror_r when _GNU_SOURCE is defined (g++ always defines it): it
// returns the message, which need not be in the buffer. Other C libraries declare the XSI
// variant, which returns 0 after filling the buffer. Overloading on the return type accepts
// either; a null answer means the library had no message.
[[maybe_unused]] const char* message_from(const char* message, const char* /*buffer*/) {
    return message;
}
[[maybe_unused]] const char* message_from(int rc, const char* buffer) {
    return rc == 0 ? buffer : nullptr;
}

}  // namespace

std::string system_error_text(int errnum) {
    std::array<char, 256> buffer{};
    const char* raw = message_from(strerror_r(errnum, buffer.data(), buffer.size()), buffer.data());
    std::string message = raw != nullptr ? raw : "Unknown error " + std::to_string(errnum);
    const auto last = message.find_last_not_of(" \t\n\f\r");
    message.erase(last == std::string::npos ? 0 : last + 1);
    return message + " (os error " + std::to_string(errnum) + ")";
}

}  // namespace veltrin
