#pragma once

// Watches one folder for changes made by any program (Windows: ReadDirectoryChangesW on a
// thread of its own). Used by the Windows shell for the open file's watch and the sidebar's
// folder watches.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "native/result.hpp"

namespace veltrin {

class DirectoryWatch {
public:
    // What is watched: the folder's entries (created, deleted, renamed), or those and the
    // content of its files (written, resized) too.
    enum class Scope { entries, entries_and_content };

    // Called on the watch's thread with the names (relative to the folder, UTF-8) of the
    // entries a batch of changes touched; an empty list when the system lost track of them
    // (too many changes at once) and anything may have changed.
    using OnChange = std::function<void(const std::vector<std::string>& names)>;

    // Starts watching `folder`; fails with the system's text when it cannot be watched.
    static Result<std::unique_ptr<DirectoryWatch>> start(const std::string& folder, Scope scope,
                                                         OnChange on_change);

    // Stops the watch and waits for its thread: no call comes after the destructor.
    virtual ~DirectoryWatch() = default;

protected:
    DirectoryWatch() = default;
};

}  // namespace veltrin
