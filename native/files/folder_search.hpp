#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "native/files/markdown_tree.hpp"
#include "native/files/text_match.hpp"
#include "native/result.hpp"

namespace veltrin {

// The matches of one file.
struct FileMatches {
    std::string path;
    std::string relative;   // below the searched folder, "/" between the parts
    std::size_t order = 0;  // the file's place in the listing (by relative path)
    std::vector<LineMatch> matches;
};

struct SearchTotals {
    std::size_t files = 0;  // Markdown files searched
    std::size_t matched_files = 0;
    std::size_t matches = 0;
    bool limited = false;            // the match limit was reached: later matches are left out
    bool listing_truncated = false;  // more files were there than the listing's limit
    bool cancelled = false;
};

struct FolderSearchOptions {
    MatchOptions match;
    std::size_t max_matches = 10000;
    std::size_t max_files = kMarkdownListLimit;
    unsigned threads = 0;  // 0: one per processor, at most 8
    // Results found after the first batch are handed on at most this often.
    std::chrono::milliseconds batch_pause{40};
};

// Searches every Markdown file under `root` (the files list_markdown_files gives) for
// `query`, each file read once, on worker threads of its own. Results reach `on_results`
// on the calling thread as they are found, a file's matches whole, in batches ordered by
// listing order: the first batch as soon as one file matched, later ones at most every
// `batch_pause`. `cancelled` is asked from every thread (it must be thread-safe); once it
// answers true the search ends soon, handing on nothing more, and the totals say so.
// Files over 64 MB and files that cannot be read are passed over. Fails as the listing does.
Result<SearchTotals> search_folder(const std::string& root, const std::string& query,
                                   const FolderSearchOptions& options,
                                   const std::function<void(std::vector<FileMatches>)>& on_results,
                                   const std::function<bool()>& cancelled);

}  // namespace veltrin
