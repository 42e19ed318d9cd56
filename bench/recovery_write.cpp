// Native cost of one recovery copy: RecoveryStore::write (temporary file, write, fsync,
// rename, folder fsync) at the given sizes, beside the floor of the same bytes written
// with a plain write and fsync in the same folder. Prints medians of 9 runs.
// Usage: recovery_write_bench FOLDER

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "native/recovery/recovery_store.hpp"

namespace {

template <typename F>
double median_ms(F&& work) {
    std::vector<double> times;
    for (int i = 0; i < 9; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: recovery_write_bench FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    veltrin::RecoveryStore store(folder + "/veltrin/recovery", "1-1-bench");
    for (const std::size_t size : {std::size_t{100} * 1024, std::size_t{1024} * 1024}) {
        const std::string text(size, 'x');
        const double copy = median_ms([&] {
            if (!store.write("/bench/document.md", text)) std::abort();
        });
        const std::string plain_path = folder + "/plain.md";
        const double floor = median_ms([&] {
            const int fd =
                ::open(plain_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0 ||
                ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
                ::fsync(fd) != 0) {
                std::abort();
            }
            ::close(fd);
        });
        std::printf(
            "native recovery write, %zu KiB: %.2f ms (target: well under the 2 s interval; floor "
            "write+fsync %.2f ms, ratio %.2f)\n",
            size / 1024, copy, floor, copy / floor);
    }
    store.release_at_exit();
    return 0;
}
