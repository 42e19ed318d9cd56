#pragma once

// A file descriptor owned by one object, and the two steps every careful write repeats:
// writing all of a buffer and flushing a folder's entry list.

#include <string>
#include <string_view>
#include <utility>

namespace veltrin {

// Owns one file descriptor and closes it when it goes out of scope.
class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    [[nodiscard]] int get() const noexcept { return fd_; }
    [[nodiscard]] bool valid() const noexcept { return fd_ >= 0; }
    // Gives up ownership: the caller closes the descriptor.
    [[nodiscard]] int release() noexcept { return std::exchange(fd_, -1); }

    // Closes now and answers close's own errno (0 on success): some file systems report a
    // failed write-back only here. On Linux the descriptor is gone even when close was
    // interrupted, so EINTR counts as closed.
    int close() noexcept;

private:
    void reset() noexcept;

    int fd_ = -1;
};

// What write_all answers when the system accepted a write of zero bytes.
constexpr int kWroteNothing = -1;

// Writes all of `bytes` from the descriptor's position, handing the system the rest each
// time and repeating interrupted writes. Answers 0, the errno of the write that failed, or
// kWroteNothing.
int write_all(int fd, std::string_view bytes);

// Flushes a folder's entry list so that a rename in it survives a crash; not every file
// system supports it, so a failure is ignored.
void sync_folder(const std::string& folder);

}  // namespace veltrin
