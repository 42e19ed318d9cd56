/*
 * Carries bytes through a POSIX descriptor to a finished file, passing errors up as errno values
 * so that the caller can choose what to do.
 */
#include "native/files/file_descriptor.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace veltrin {

int UniqueFd::close() noexcept {
    if (fd_ < 0) return 0;
    // The member is emptied before the call, so the destructor cannot close the same number again
    // after the system has given it to another file.
    if (::close(std::exchange(fd_, -1)) == 0) return 0;
    const int err = errno;
    return err == EINTR ? 0 : err;
}

void UniqueFd::reset() noexcept {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return kWroteNothing;
        // A write may take only part: if 4096 of 10000 bytes go out, the next round offers the
        // remaining 5904.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

void sync_folder(const std::string& folder) {
    const UniqueFd dir(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) (void)::fsync(dir.get());
}

NewFileOutcome finish_new_file(UniqueFd& fd, const std::string& temp_path,
                               const std::string& target,
                               std::initializer_list<std::string_view> parts,
                               const std::string& folder) {
    for (const std::string_view part : parts) {
        if (const int err = write_all(fd.get(), part); err != 0) return {err, false};
    }
    // Flushed before the rename, or a crash could leave the target's name on content that never
    // reached the disk.
    if (::fsync(fd.get()) != 0) return {errno, false};
    // A write error reported only at close still stops here, with the old target in place.
    if (const int err = fd.close(); err != 0) return {err, false};
    if (::rename(temp_path.c_str(), target.c_str()) != 0) return {errno, true};
    // The rename itself survives a power loss only once the folder is flushed.
    sync_folder(folder);
    return {};
}

}  // namespace veltrin
