// The path rules used on paths the page sends: the parent is a leading part of the path, and a
// file name is one component, never "", "." or "..", nor containing "/".
//
// Further path rules (joining a listed name to its folder, the rules of moving and renaming)
// get their own target beside this one: a new tests/fuzz/<name>_fuzz.cpp and a seed folder
// tests/fuzz/corpus/<name>/ are picked up by the build and by scripts/fuzz.sh.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "native/files/path_rules.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path(reinterpret_cast<const char*>(data), size);
    if (const auto parent = veltrin::parent_path(path)) {
        if (!path.starts_with(*parent)) std::abort();
        if (parent->size() >= path.size()) std::abort();
        // The parent's own parent is shorter still, so walking up ends.
        const auto grand = veltrin::parent_path(*parent);
        if (grand && grand->size() >= parent->size()) std::abort();
    }
    if (const auto name = veltrin::file_name(path)) {
        if (name->empty() || *name == "." || *name == ".." ||
            name->find('/') != std::string::npos || path.find(*name) == std::string::npos) {
            std::abort();
        }
    }
    return 0;
}
