#pragma once

#include <functional>
#include <string>

#include "native/result.hpp"

namespace veltrin {

// Gives `from` the name `new_name` in its own folder. A new name that is empty, "." or "..",
// or holds a separator ("/"; on Windows also a backslash), is refused with "Cannot rename
// {from} to \"{new_name}\": a new name is a file name, ..."; otherwise fails with "{from} has
// no parent directory" or a failure of move_path.
Result<Nothing> rename_path(const std::string& from, const std::string& new_name);

// Moves `from` into the folder `dest_dir`, keeping its name. Fails with "{from} has no file
// name" or a failure of move_path.
Result<Nothing> move_to_dir(const std::string& from, const std::string& dest_dir);

// Creates an empty file, or a folder, named `name` in the folder `dir` (the name joined to
// the folder as a rename joins it) and answers its path. Nothing there is ever replaced:
// fails with "{path} already exists" when anything has that path, or with "Cannot create
// {path}: {cause}" (a missing folder, a name the file system refuses, no permission).
Result<std::string> create_file(const std::string& dir, const std::string& name);
Result<std::string> create_dir(const std::string& dir, const std::string& name);

// Moves `path` to the freedesktop.org trash, from which it can be restored. Nothing is ever
// deleted outright. Fails with "Cannot delete {path}: {cause}".
Result<Nothing> delete_path(const std::string& path);

// Seams for tests: run between the existence check and the rename, and force the plain
// rename used where the file system has no no-replace rename.
struct MoveSeams {
    std::function<void()> after_check;
    bool plain_rename_only = false;
};

// Moves `from` to `to`: a rename that never replaces an existing target, and where the
// rename cannot be done (another file system, for one) a copy followed by the removal of
// the source. A folder is never moved into itself or one of its own sub-folders.
Result<Nothing> move_path(const std::string& from, const std::string& to,
                          const MoveSeams& seams = {});

// Copies `src` (a link at `src` itself followed) to `dst`, which must not exist; folders
// whose parents are missing are created. Nothing at the target is ever overwritten; permission
// bits and modification times are kept, dot-names copied, and symbolic links inside the tree
// recreated as links. The error is the system error text of the first failure.
Result<Nothing> copy_recursive(const std::string& src, const std::string& dst);

}  // namespace veltrin
