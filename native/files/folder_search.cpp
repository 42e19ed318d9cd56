/*
 * Searches a folder's Markdown files for a query on several worker threads while the calling
 * thread delivers the results. Workers claim files through a shared atomic index, read and match
 * them, and queue the hits under a mutex. The calling thread waits on the condition variable,
 * takes the whole queue at once, sorts it and passes it to the callback. A shared match counter
 * enforces the limit, and a stop flag ends the workers early. The totals are complete only after
 * the workers are joined.
 */
#include "native/files/folder_search.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

namespace veltrin {

namespace {

constexpr std::uintmax_t kMaxFileBytes = 64u * 1024u * 1024u;

std::filesystem::path path_of(const std::string& utf8) {
#ifdef _WIN32
    // On Windows a narrow string would be read in the system's code page; char8_t marks the bytes
    // as UTF-8.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
    return std::filesystem::path(utf8);
#endif
}

// The file's bytes, or nothing when it cannot be read or is too large.
std::optional<std::string> read_whole(const std::string& path) {
    // Opened at the end, so tellg gives the size before anything is allocated.
    std::ifstream in(path_of(path), std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const auto size = static_cast<std::streamoff>(in.tellg());
    // tellg answers -1 on failure. A file of exactly kMaxFileBytes still passes.
    if (size < 0 || static_cast<std::uintmax_t>(size) > kMaxFileBytes) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    // A file that shrank since it was measured fails here instead of giving a tail of zero bytes.
    if (!in.read(bytes.data(), size)) return std::nullopt;
    return bytes;
}

// With 0 asked, 16 processors and 3 files: min(8, 16) is 8, then 3. hardware_concurrency may
// answer 0, hence the inner max. An explicit request is capped only by the file count.
unsigned thread_count(unsigned asked, std::size_t files) {
    unsigned count =
        asked != 0 ? asked : std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
    return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(count, files)));
}

}  // namespace

Result<SearchTotals> search_folder(const std::string& root, const std::string& query,
                                   const FolderSearchOptions& options,
                                   const std::function<void(std::vector<FileMatches>)>& on_results,
                                   const std::function<bool()>& cancelled) {
    auto listed = list_markdown_files(root, options.max_files);
    if (!listed) return fail(listed.error());
    const MarkdownListing listing = std::move(listed).value();

    SearchTotals totals;
    totals.listing_truncated = listing.truncated;
    const TextMatcher matcher(query, options.match);
    if (matcher.empty() || listing.files.empty()) return totals;

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<FileMatches> waiting;  // found, not handed on yet
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> searched{0};
    std::atomic<std::size_t> matches{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> limited{false};
    unsigned running = thread_count(options.threads, listing.files.size());

    auto work = [&] {
        // next++ gives each index to one worker, so no file is searched twice.
        for (std::size_t index = next++; index < listing.files.size() && !stop; index = next++) {
            if (cancelled()) {
                stop = true;
                break;
            }
            const auto& file = listing.files[index];
            const auto bytes = read_whole(file.path);
            if (!bytes) continue;
            ++searched;
            const std::size_t taken = matches.load();
            if (taken >= options.max_matches) break;
            auto found = matcher.find_all(*bytes, options.max_matches - taken);
            if (found.empty()) continue;
            // Another thread may have taken part of the budget meanwhile: keep what is left.
            const std::size_t before = matches.fetch_add(found.size());
            // With a limit of 100, two workers may both load 90. If one adds 4 and the other then
            // adds 10, the second sees before = 94 and keeps 6. A worker that sees 100 or more
            // keeps none.
            if (before + found.size() >= options.max_matches) {
                found.resize(before >= options.max_matches ? 0 : options.max_matches - before);
                limited = true;
                stop = true;
            }
            if (found.empty()) break;
            const std::lock_guard lock(mutex);
            waiting.push_back({file.path, file.relative, index, std::move(found)});
            wake.notify_one();
        }
        const std::lock_guard lock(mutex);
        // Changed under the mutex because the waiting thread's condition reads it; otherwise the
        // last wake-up could be missed.
        --running;
        wake.notify_one();
    };
    // Declared after the state the workers use by reference, so it is destroyed, and the threads
    // joined, before that state.
    std::vector<std::jthread> workers;
    // Copied first: workers that finish early already lower `running` while others are being
    // started.
    const unsigned count = running;
    for (unsigned i = 0; i < count; ++i) workers.emplace_back(work);

    bool first = true;
    auto next_batch = std::chrono::steady_clock::now();
    for (bool done = false; !done;) {
        std::vector<FileMatches> batch;
        {
            std::unique_lock lock(mutex);
            // Wakes at least every pause to look at `cancelled`, even with nothing found.
            const auto until = first ? std::chrono::steady_clock::now() + options.batch_pause
                                     : std::max(next_batch, std::chrono::steady_clock::now());
            // Before the first batch a single waiting file ends the wait; afterwards only the
            // deadline or the last worker's end does, so results gather meanwhile.
            wake.wait_until(lock, until,
                            [&] { return running == 0 || (first && !waiting.empty()); });
            // Read under the same lock that empties the queue: at zero no worker can add more, so
            // this batch is the last.
            done = running == 0;
            batch = std::exchange(waiting, {});
        }
        if (cancelled()) {
            stop = true;
            totals.cancelled = true;
            break;
        }
        if (batch.empty()) continue;
        std::sort(batch.begin(), batch.end(),
                  [](const FileMatches& a, const FileMatches& b) { return a.order < b.order; });
        totals.matched_files += batch.size();
        for (const auto& file : batch) totals.matches += file.matches.size();
        on_results(std::move(batch));
        first = false;
        next_batch = std::chrono::steady_clock::now() + options.batch_pause;
    }
    // The counters are final only once every worker has ended; after a cancellation this waits for
    // files still in work.
    workers.clear();  // joins
    totals.files = searched;
    totals.limited = limited;
    return totals;
}

}  // namespace veltrin
