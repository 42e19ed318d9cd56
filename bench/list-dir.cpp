// list_dir of a folder of 100,000 files against a plain readdir loop over the same folder
// (the floor: names only, no conversion, no sorting). Prints the median of 5 runs of each and
// the ratio. Usage: bench_list_dir [count] [folder-base]

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "native/files/list_dir.hpp"

namespace {

double median_ms(int runs, const std::function<std::size_t()>& body, std::size_t& count) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        count = body();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::string base = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string();
    std::string folder = base + "/veltrin-bench-list-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) return 1;
    // Mixed names: upper and lower case, digits, some non-ASCII, a few folders.
    const char* stems[] = {"Notes", "readme",        "Chapter",
                           "zeta",  "\u00c9t\u00e9", "\u039f\u0394\u039f\u03a3"};
    for (int i = 0; i < files; ++i) {
        const std::string name = folder + "/" + stems[i % 6] + "-" + std::to_string(i) + ".md";
        if (i % 100 == 0) {
            ::mkdir(name.c_str(), 0755);
        } else {
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd >= 0) ::close(fd);
        }
    }

    std::size_t listed = 0;
    std::size_t floor_count = 0;
    const double floor = median_ms(
        5,
        [&] {
            std::vector<std::string> names;
            DIR* dir = ::opendir(folder.c_str());
            while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
            ::closedir(dir);
            return names.size();
        },
        floor_count);
    const double measured = median_ms(
        5, [&] { return veltrin::list_dir(folder).value().size(); }, listed);

    std::printf("list_dir of %d files (median of 5): %.1f ms (%zu entries)\n", files, measured,
                listed);
    std::printf("  floor, plain readdir loop collecting names (median of 5): %.1f ms (%zu names)\n",
                floor, floor_count);
    std::printf("  ratio list_dir / readdir: %.1fx\n", measured / floor);
    std::filesystem::remove_all(folder);
    return 0;
}
