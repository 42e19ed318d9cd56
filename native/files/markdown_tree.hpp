#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "native/result.hpp"

namespace veltrin {

// One Markdown file found under a folder: its full path and its path below that folder
// with "/" between the parts, both as UTF-8.
struct MarkdownFile {
    std::string path;
    std::string relative;
};

struct MarkdownListing {
    std::vector<MarkdownFile> files;  // by relative path, in UTF-8 byte order
    bool truncated = false;           // more files were there than the limit
};

// The most files a listing gathers unless told otherwise.
inline constexpr std::size_t kMarkdownListLimit = 20000;

// A Markdown name ends in ".md" or ".markdown", in any mix of letter cases.
bool is_markdown_name(std::string_view name);

// A folder the listing never enters: a dot-folder (".git", ".cache") or one of the heavy
// folders that tools fill ("node_modules", "bower_components", "__pycache__").
bool is_skipped_folder(std::string_view name);

// Every Markdown file under `root`, at any depth: dot-names and skipped folders are left
// out, links to folders are not followed (they may lead outside the folder or back into
// it), a link to a file counts as the file it names. At most `limit` files are gathered;
// `truncated` tells that there were more. A subfolder that cannot be read is left out.
// Fails with "Cannot list {root}: {cause}" when `root` itself cannot be read.
Result<MarkdownListing> list_markdown_files(const std::string& root,
                                            std::size_t limit = kMarkdownListLimit);

}  // namespace veltrin
