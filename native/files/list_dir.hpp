#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "native/result.hpp"

namespace veltrin {

// One entry of a folder listing, answered to the page with its keys in this order.
struct DirEntry {
    std::string name;     // the entry's own name, as UTF-8 (invalid bytes become U+FFFD)
    std::string path;     // the listed folder joined with the name, as UTF-8
    bool is_dir = false;  // a directory that is not a symbolic link
};

// The entries of one folder, one level deep: dot-names left out, folders first, then by
// lower-cased name. Fails with "Cannot list {path}: {cause}". A read error part-way ends
// the listing with what was gathered.
Result<std::vector<DirEntry>> list_dir(const std::string& path);

// The sort key of a name: its full Unicode lower-case form in the root locale (the final
// sigma and the other special casings included), compared as UTF-8 bytes.
std::string lower_case_key(std::string_view utf8_name);

// Puts entries into the listing order: folders first, then by lower_case_key; stable.
void sort_listing(std::vector<DirEntry>& entries);

}  // namespace veltrin
