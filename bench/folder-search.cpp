// The folder's Markdown listing (quick open) and the folder search against `grep -r` on the
// same tree, for folders of notes of a few kilobytes each, ten to a folder, nested. Prints
// the median of 5 warm runs of each: the listing; the search's first results (the first
// batch handed on) and its end; grep's first line of output and its end. The searched word
// is in every tenth note. Usage: bench_folder_search [notes...] (default 1000 10000)

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "native/files/folder_search.hpp"
#include "native/files/markdown_tree.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A note of a few kilobytes: a heading and paragraphs of words, the word in every tenth.
std::string note(std::mt19937& random, int index) {
    static const char* words[] = {"the",   "notes", "of",    "a",      "meeting", "plan",
                                  "draft", "with",  "list",  "review", "ideas",   "for",
                                  "week",  "and",   "tasks", "open",   "design",  "Budget"};
    std::string text = "# Note " + std::to_string(index) + "\n\n";
    const int paragraphs = 4 + static_cast<int>(random() % 8);
    for (int p = 0; p < paragraphs; ++p) {
        const int length = 40 + static_cast<int>(random() % 80);
        for (int w = 0; w < length; ++w) {
            text += words[random() % std::size(words)];
            text += w + 1 == length ? ".\n\n" : " ";
        }
        if (index % 10 == 0 && p == paragraphs / 2) text += "A lantern in the middle.\n\n";
    }
    return text;
}

std::string make_tree(int notes) {
    std::string root =
        std::filesystem::temp_directory_path().string() + "/veltrin-bench-search-XXXXXX";
    if (::mkdtemp(root.data()) == nullptr) std::exit(1);
    std::mt19937 random(42);
    for (int i = 0; i < notes; ++i) {
        // Ten notes to a folder, folders ten to a parent: a/b/c for 10,000 notes.
        const int folder = i / 10;
        const std::string dir = root + "/f" + std::to_string(folder / 100) + "/f" +
                                std::to_string(folder / 10 % 10) + "/f" +
                                std::to_string(folder % 10);
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/note-" + std::to_string(i) + ".md") << note(random, i);
    }
    return root;
}

// grep's time to its first line of output and to its end.
std::pair<double, double> run_grep(const std::string& root) {
    const std::string command = "grep -r -n -i --include='*.md' lantern '" + root + "'";
    const auto start = Clock::now();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {0, 0};
    double first = -1;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        if (first < 0) first = ms_since(start);
    }
    ::pclose(pipe);
    return {first, ms_since(start)};
}

void measure(int notes) {
    const std::string root = make_tree(notes);
    std::vector<double> listing, first, total, grep_first, grep_total;
    std::size_t listed = 0, matches = 0;
    for (int run = 0; run < 5; ++run) {
        auto start = Clock::now();
        listed = veltrin::list_markdown_files(root).value().files.size();
        listing.push_back(ms_since(start));

        double first_batch = -1;
        start = Clock::now();
        const auto totals = veltrin::search_folder(
            root, "lantern", {},
            [&](std::vector<veltrin::FileMatches>) {
                if (first_batch < 0) first_batch = ms_since(start);
            },
            [] { return false; });
        total.push_back(ms_since(start));
        first.push_back(first_batch);
        matches = totals.value().matches;

        const auto [g_first, g_total] = run_grep(root);
        grep_first.push_back(g_first);
        grep_total.push_back(g_total);
    }
    std::printf("%d notes (%zu listed, %zu matches)\n", notes, listed, matches);
    std::printf("  quick-open listing          %8.1f ms\n", median(listing));
    std::printf("  search first results        %8.1f ms   (target: under 100 ms)\n", median(first));
    std::printf("  search total                %8.1f ms\n", median(total));
    std::printf("  grep -r -i first line       %8.1f ms   (peer)\n", median(grep_first));
    std::printf("  grep -r -i total            %8.1f ms   (peer)\n", median(grep_total));
    std::filesystem::remove_all(root);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {1000, 10000};
    for (const int notes : sizes) measure(notes);
    return 0;
}
