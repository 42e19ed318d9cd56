/*
 * Checks how a request path becomes a served file, using tables built in memory with real Brotli
 * data. TableBuilder appends compressed bytes to one blob and records where they lie; serve_asset
 * then looks a path up in the finished table and unpacks the entry. Well-formed entries go in
 * through add, while add_raw and add_at make entries whose bytes, sizes or positions are wrong.
 * The tests separate two outcomes: an unknown path falls back to the entry page, but a listed path
 * with a broken entry gets no answer. The choice of MIME type is also tested on its own.
 */
#include "native/asset_table.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrin {
namespace {

// The buffer is sized for the worst case, and size goes in as its capacity and comes back as the
// bytes used. A failed compression is reported as a test failure but does not stop the caller.
std::string brotli_compress(std::string_view data) {
    std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 64, '\0');
    std::size_t size = out.size();
    const bool ok =
        BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                              data.size(), reinterpret_cast<const std::uint8_t*>(data.data()),
                              &size, reinterpret_cast<std::uint8_t*>(out.data()));
    EXPECT_TRUE(ok);
    out.resize(size);
    return out;
}

// Builds a table the way the packer does: each file compressed into one shared blob. The
// entries keep views of the paths, so the paths given must outlive the table (literals).
class TableBuilder {
public:
    // A file stored as the packer stores it.
    TableBuilder& add(std::string_view path, std::string_view content) {
        // The claimed size is the length before compression, which is what decoding has to
        // reproduce.
        return add_raw(path, brotli_compress(content), content.size());
    }

    // An entry with whatever compressed bytes and size the test wants.
    TableBuilder& add_raw(std::string_view path, const std::string& compressed, std::size_t size) {
        // The offset is read before the bytes are appended, so it marks where they will start.
        // After a first entry of 30 bytes, the second is recorded at offset 30.
        entries_.push_back({path, blob_.size(), compressed.size(), size});
        blob_.insert(blob_.end(), compressed.begin(), compressed.end());
        return *this;
    }

    // An entry whose position is given directly, e.g. to point past the blob.
    TableBuilder& add_at(std::string_view path, std::size_t offset, std::size_t compressed_size,
                         std::size_t size) {
        // The blob is left as it is, so the range may overlap other entries or lie outside the
        // blob altogether.
        entries_.push_back({path, offset, compressed_size, size});
        return *this;
    }

    // Take the table to serve from after the last add, because a further add can move the storage
    // of either vector.
    [[nodiscard]] AssetTable table() const { return {entries_, blob_}; }

private:
    std::vector<AssetEntry> entries_;
    std::vector<unsigned char> blob_;
};

constexpr std::string_view kIndex = "<!doctype html><title>veltrin</title><div id=app></div>";
constexpr std::string_view kScript = "import './chunk.js'; console.log('ready');";
constexpr std::string_view kStyle = "body { margin: 0; }";

TEST(ServeAsset, APathIsAnsweredFromTheTableAndAnythingElseWithTheEntryPage) {
    TableBuilder builder;
    builder.add("/index.html", kIndex)
        .add("/assets/app.js", kScript)
        .add("/assets/app.css", kStyle)
        .add("/empty.txt", "");
    // The builder has to stay in scope for as long as this table is used.
    const auto table = builder.table();

    // The rule labels a failing row; served_path differs from request wherever the fallback
    // applies.
    struct Case {
        const char* rule;
        std::string_view request;
        std::string_view served_path;
        std::string_view mime_type;
        std::string_view bytes;
    };
    // Matching is on the whole string: a changed case, a lost slash or an added query gives the
    // entry page. For "/missing.css" the type must be text/html, since it comes from the path
    // served and not the one asked for.
    const std::vector<Case> cases = {
        {"a script is served by its exact path", "/assets/app.js", "/assets/app.js",
         "text/javascript", kScript},
        {"a style sheet is served by its exact path", "/assets/app.css", "/assets/app.css",
         "text/css", kStyle},
        {"the entry page is served by its own path", "/index.html", "/index.html", "text/html",
         kIndex},
        {"the root is served the entry page", "/", "/index.html", "text/html", kIndex},
        {"an empty file is served empty", "/empty.txt", "/empty.txt", "application/octet-stream",
         ""},
        {"an unknown path is served the entry page", "/notes/today", "/index.html", "text/html",
         kIndex},
        {"an unknown path's extension does not set the type", "/missing.css", "/index.html",
         "text/html", kIndex},
        {"paths are matched case-sensitively", "/Assets/app.js", "/index.html", "text/html",
         kIndex},
        {"a path without its leading slash is unknown", "assets/app.js", "/index.html", "text/html",
         kIndex},
        {"a query string makes the path unknown", "/assets/app.js?v=2", "/index.html", "text/html",
         kIndex},
        {"the empty path is served the entry page", "", "/index.html", "text/html", kIndex},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const auto served = serve_asset(table, c.request);
        // Stops here on an empty result, because the next lines dereference it.
        ASSERT_TRUE(served.has_value());
        EXPECT_EQ(served->path, c.served_path);
        EXPECT_EQ(served->mime_type, c.mime_type);
        EXPECT_EQ(served->bytes, c.bytes);
    }
}

TEST(MimeTypeFor, TheTypeFollowsTheFileExtension) {
    struct Case {
        std::string_view path;
        std::string_view expected;
    };
    // The last extension decides, so "index-abc.js.map" is not a script. "/js" has no dot and
    // therefore no extension, and names without a known one fall back to application/octet-stream.
    const std::vector<Case> cases = {
        {"/assets/index-abc.js", "text/javascript"},
        {"/assets/worker.mjs", "text/javascript"},
        {"/assets/index-abc.css", "text/css"},
        {"/index.html", "text/html"},
        {"/fonts/inter.woff2", "font/woff2"},
        {"/fonts/inter.woff", "font/woff"},
        {"/fonts/mono.ttf", "font/ttf"},
        {"/icons/logo.svg", "image/svg+xml"},
        {"/manifest.json", "application/json"},
        {"/icons/logo.png", "image/png"},
        {"/assets/module.wasm", "application/wasm"},
        {"/assets/index-abc.js.map", "application/octet-stream"},
        {"/data.xyz", "application/octet-stream"},
        {"/LICENSE", "application/octet-stream"},
        {"/js", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(mime_type_for(c.path), c.expected);
    }
}

TEST(ServeAsset, ACorruptOrMisplacedEntryIsNotServed) {
    const std::string compressed_script = brotli_compress(kScript);
    const std::string garbage = "this is not a brotli stream at all";
    TableBuilder builder;
    // The raw entries fail in different ways: bytes that are not Brotli, a good stream claimed one
    // byte too short or too long, and a stream cut in half whose claimed size is right.
    builder.add("/index.html", kIndex)
        .add_raw("/garbage.js", garbage, 100)
        .add_raw("/too-short.js", compressed_script, kScript.size() - 1)
        .add_raw("/too-long.js", compressed_script, kScript.size() + 1)
        .add_raw("/cut-off.js", compressed_script.substr(0, compressed_script.size() / 2),
                 kScript.size());
    // Measured after the last append, because the misplaced entries below are defined relative to
    // the final blob length.
    const std::size_t blob_size = builder.table().blob.size();
    // The first starts one byte beyond the blob, the second starts at 0 but is one byte longer
    // than the blob, and the third claims the largest std::size_t as its compressed length.
    builder.add_at("/past-the-end.js", blob_size + 1, 4, 4)
        .add_at("/overrunning.js", 0, blob_size + 1, kIndex.size())
        .add_at("/huge-size.js", 0, static_cast<std::size_t>(-1), 1);
    const auto table = builder.table();

    for (const std::string_view path :
         {"/garbage.js", "/too-short.js", "/too-long.js", "/cut-off.js", "/past-the-end.js",
          "/overrunning.js", "/huge-size.js"}) {
        SCOPED_TRACE(path);
        // These paths are listed, so falling back to the entry page would hide the damage; the
        // answer must be empty.
        EXPECT_FALSE(serve_asset(table, path).has_value());
    }
    SCOPED_TRACE("a corrupt entry does not spoil the others");
    const auto index = serve_asset(table, "/");
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(index->bytes, kIndex);
}

TEST(ServeAsset, WithoutAnEntryPageOnlyExactPathsAreServed) {
    TableBuilder builder;
    builder.add("/assets/app.js", kScript);
    const auto table = builder.table();

    const auto script = serve_asset(table, "/assets/app.js");
    ASSERT_TRUE(script.has_value());
    EXPECT_EQ(script->bytes, kScript);
    // "/" and unknown paths depend on the fallback, which has nothing to serve here.
    for (const std::string_view path : {"/", "/index.html", "/unknown"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(serve_asset(table, path).has_value());
    }
}

TEST(ServeAsset, ACorruptEntryPageIsNotServedForAnUnknownPath) {
    TableBuilder builder;
    // The size is that of the real page, but the stored bytes are the plain word "corrupt", so it
    // is the decoding that has to fail.
    builder.add_raw("/index.html", "corrupt", kIndex.size()).add("/assets/app.js", kScript);
    const auto table = builder.table();

    EXPECT_FALSE(serve_asset(table, "/unknown").has_value());
    EXPECT_FALSE(serve_asset(table, "/").has_value());
    // The damaged page must affect just the requests that need it; the intact script is still
    // served by its exact path.
    EXPECT_TRUE(serve_asset(table, "/assets/app.js").has_value());
}

TEST(ServeAsset, AnEmptyTableServesNothing) {
    // A default-made table has neither entries nor blob, so the lookup and its fallback both come
    // up empty.
    EXPECT_FALSE(serve_asset(AssetTable{}, "/").has_value());
    EXPECT_FALSE(serve_asset(AssetTable{}, "/index.html").has_value());
}

}  // namespace
}  // namespace veltrin
