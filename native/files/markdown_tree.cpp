/*
 * Walks a folder tree with an explicit stack instead of recursion and collects the Markdown files
 * it meets. The root is opened first, and only its failure becomes an error result. One lambda
 * then reads a folder at a time, adding matching files to the listing and pushing subfolders onto
 * the stack until it is empty or the limit is passed. The files are sorted last, since directory
 * order is unspecified.
 */
#include "native/files/markdown_tree.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "native/utf8.hpp"

namespace veltrin {

namespace fs = std::filesystem;

namespace {

// Only `name` is folded to lower case, and only A to Z, so `suffix` must be given in lower case:
// "README.MD" matches ".md".
bool ends_with_any_case(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    const auto tail = name.substr(name.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

std::string utf8_of(const fs::path& path) {
#ifdef _WIN32
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return to_utf8_lossy(path.native());
#endif
}

// The entry is a regular file, or a link to one. A link to a folder is never a folder here.
bool is_file_entry(const fs::directory_entry& entry) {
    std::error_code error;
    if (!entry.is_symlink(error)) return entry.is_regular_file(error);
    // status() follows the link, so a dangling one is no regular file and is left out.
    return fs::is_regular_file(fs::status(entry.path(), error));
}

bool is_folder_entry(const fs::directory_entry& entry) {
    std::error_code error;
    return !entry.is_symlink(error) && entry.is_directory(error);
}

}  // namespace

bool is_markdown_name(std::string_view name) {
    return ends_with_any_case(name, ".md") || ends_with_any_case(name, ".markdown");
}

bool is_skipped_folder(std::string_view name) {
    constexpr std::array<std::string_view, 3> kHeavy = {"node_modules", "bower_components",
                                                        "__pycache__"};
    // The names are compared with exact case: "Node_Modules" would be entered.
    return name.starts_with('.') || std::find(kHeavy.begin(), kHeavy.end(), name) != kHeavy.end();
}

Result<MarkdownListing> list_markdown_files(const std::string& root, std::size_t limit) {
#ifdef _WIN32
    const fs::path start(std::u8string(root.begin(), root.end()));
#else
    const fs::path start(root);
#endif
    std::error_code error;
    fs::directory_iterator first(start, error);
    if (error) return fail("Cannot list " + root + ": " + error.message());

    MarkdownListing listing;
    // Folders still to read, each with its path below the root. A folder is opened only
    // when its turn comes, so a wide tree never holds many open folders.
    std::vector<std::pair<fs::path, std::string>> pending;
    auto read_folder = [&](fs::directory_iterator entries, const std::string& prefix) {
        // A failed increment turns the iterator into the end iterator, so the loop stops and the
        // files already found in that folder stay.
        for (; entries != fs::directory_iterator(); entries.increment(error)) {
            const auto& entry = *entries;
            const std::string name = utf8_of(entry.path().filename());
            if (name.starts_with('.')) continue;
            // Folders are tested before the name, so a folder called "notes.md" is entered, not
            // listed.
            if (is_folder_entry(entry)) {
                if (!is_skipped_folder(name))
                    pending.emplace_back(entry.path(), prefix + name + "/");
                continue;
            }
            if (!is_markdown_name(name) || !is_file_entry(entry)) continue;
            // Checked only once another file qualifies: with a limit of 2, two files leave
            // `truncated` false and a third sets it.
            if (listing.files.size() == limit) {
                listing.truncated = true;
                return;
            }
            listing.files.push_back({utf8_of(entry.path()), prefix + name});
        }
        error.clear();
    };
    read_folder(std::move(first), "");
    while (!pending.empty() && !listing.truncated) {
        auto [folder, prefix] = std::move(pending.back());
        pending.pop_back();
        fs::directory_iterator entries(folder, error);
        if (error) {
            error.clear();  // an unreadable subfolder is left out
            continue;
        }
        read_folder(std::move(entries), prefix);
    }
    // Whole strings are compared, not path parts: "a-b.md" sorts before "a/b.md" because "-" is a
    // lower byte than "/".
    std::sort(listing.files.begin(), listing.files.end(),
              [](const MarkdownFile& a, const MarkdownFile& b) { return a.relative < b.relative; });
    return listing;
}

}  // namespace veltrin
