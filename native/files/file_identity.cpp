/*
 * Turns one stat call into "device:inode:size:seconds.nanoseconds", a text to be compared whole.
 */
#include "native/files/file_identity.hpp"

#include <sys/stat.h>

namespace veltrin {

std::optional<std::string> file_identity(const std::string& path) {
    struct stat st {};
    // c_str() would end at an embedded NUL, so stat would look at a different path.
    if (path.empty() || path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
           std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

}  // namespace veltrin
