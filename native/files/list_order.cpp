#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "native/files/list_dir.hpp"

namespace veltrin {

void sort_listing(std::vector<DirEntry>& entries) {
    if (entries.size() < 2) return;
    // Each key is computed once; the sort moves only indices.
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    for (const auto& entry : entries) keys.push_back(lower_case_key(entry.name));
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // std::string compares through char_traits<char>, which orders bytes as unsigned char:
    // exactly the UTF-8 byte order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (entries[a].is_dir != entries[b].is_dir) return entries[a].is_dir;
        return keys[a] < keys[b];
    });
    std::vector<DirEntry> sorted;
    sorted.reserve(entries.size());
    for (const std::size_t index : order) sorted.push_back(std::move(entries[index]));
    entries = std::move(sorted);
}

}  // namespace veltrin
