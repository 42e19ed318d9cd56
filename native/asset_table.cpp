/*
 * Serves the page's files out of a compressed table held in memory. serve_asset picks an entry by
 * exact path, falling back to the entry page, checks its range against the blob, then has
 * brotli_decompress unpack it and mime_type_for label it. Nothing is cached, so each request
 * decompresses its entry again.
 */
#include "native/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace veltrin {

std::string_view mime_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".gif", "image/gif"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".wasm", "application/wasm"},
    }};
    // Suffixes match case-sensitively, and no entry's suffix ends another's, so the order of the
    // table does not matter: "/a.mjs" does not end with ".js".
    for (const auto& [extension, type] : kTypes) {
        if (path.ends_with(extension)) return type;
    }
    return "application/octet-stream";
}

std::optional<std::string> brotli_decompress(std::span<const unsigned char> compressed,
                                             std::size_t size) {
    std::string out(size, '\0');
    std::size_t decoded = size;
    const auto status = BrotliDecoderDecompress(compressed.size(), compressed.data(), &decoded,
                                                reinterpret_cast<std::uint8_t*>(out.data()));
    // A stream that ends early can still report success, so the decoded length must equal the size
    // too.
    if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != size) return std::nullopt;
    return out;
}

namespace {

const AssetEntry* find_entry(const AssetTable& table, std::string_view path) {
    const auto it = std::find_if(table.entries.begin(), table.entries.end(),
                                 [&](const AssetEntry& entry) { return entry.path == path; });
    return it == table.entries.end() ? nullptr : &*it;
}

}  // namespace

std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path) {
    // The root and any path outside the table answer the entry page.
    const AssetEntry* entry = request_path == "/" ? nullptr : find_entry(table, request_path);
    if (entry == nullptr) entry = find_entry(table, kEntryPage);
    if (entry == nullptr) return std::nullopt;
    // Subtracting avoids an overflowing sum: with a 100-byte blob, offset 90 and compressed size
    // 20, 20 > 10 is refused.
    if (entry->offset > table.blob.size() ||
        entry->compressed_size > table.blob.size() - entry->offset) {
        return std::nullopt;
    }
    auto bytes =
        brotli_decompress(table.blob.subspan(entry->offset, entry->compressed_size), entry->size);
    if (!bytes) return std::nullopt;
    // The path and type come from the entry, so a fallback answer is labelled as the entry page,
    // not as the path requested.
    return ServedAsset{std::string(entry->path), mime_type_for(entry->path), std::move(*bytes)};
}

}  // namespace veltrin
