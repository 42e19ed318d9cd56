#pragma once

// A file descriptor owned by one object, the two steps every careful write repeats (writing
// all of a buffer and flushing a folder's entry list), and the end of writing a new file
// atomically that both the save and the recovery copies share.

#include <initializer_list>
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

// What finish_new_file answers: `err` is 0 once the file stands at its target, or the errno of
// the step that failed (kWroteNothing for a write the system accepted nothing of);
// `at_rename` tells whether that step was the rename.
struct NewFileOutcome {
    int err = 0;
    bool at_rename = false;
};

// The end of writing a new file atomically: writes `parts` one after the other to `fd`, the
// caller's new temporary file at `temp_path`, flushes it to disk, closes it, renames it over
// `target` and flushes the entry list of `folder` (the folder of both; "" for the working
// folder). A failure or a crash at any point leaves `target` as it was; after a failure the
// temporary file is the caller's to remove.
NewFileOutcome finish_new_file(UniqueFd& fd, const std::string& temp_path,
                               const std::string& target,
                               std::initializer_list<std::string_view> parts,
                               const std::string& folder);

}  // namespace veltrin
