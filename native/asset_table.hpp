#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace veltrin {

// One file of the built page, stored Brotli-compressed inside the executable.
struct AssetEntry {
    std::string_view path;  // from the page's root, e.g. "/assets/index-abc.js"
    std::size_t offset;     // into the shared blob
    std::size_t compressed_size;
    std::size_t size;  // bytes once decompressed
};

// The page's files as the build packed them: an index and one blob of compressed bytes.
struct AssetTable {
    std::span<const AssetEntry> entries;
    std::span<const unsigned char> blob;
};

// A file ready to serve.
struct ServedAsset {
    std::string path;  // the table entry that answered
    std::string_view mime_type;
    std::string bytes;
};

inline constexpr std::string_view kEntryPage = "/index.html";

// The MIME type the web view needs for a file; module scripts only run as text/javascript.
std::string_view mime_type_for(std::string_view path);

// Decompresses one Brotli stream whose decompressed size is known; nullopt when corrupt.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> compressed,
                                             std::size_t size);

// Answers a request path from the table; a path not in it answers the entry page.
// nullopt only when the table lacks the entry page or an entry is corrupt.
std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path);

// The table compiled into this executable (generated at build time).
AssetTable built_in_assets();

}  // namespace veltrin
