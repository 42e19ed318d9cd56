// The asset lookup: any request path answers its own entry or the entry page; and any bytes
// handed to the Brotli decoder as an entry either decode to the claimed size or are refused.

#include <brotli/encode.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "native/asset_table.hpp"

namespace {

// The strings own the data the table works on: entries are built from paths, and the table gets a
// span over blob. None of them may change once the table is set.
struct Fixture {
    std::vector<std::string> paths;
    std::vector<std::string> contents;
    std::string blob;
    std::vector<veltrin::AssetEntry> entries;
    veltrin::AssetTable table;
};

std::string compress(std::string_view data) {
    // Brotli takes the capacity in size and writes back the compressed length, so the buffer
    // starts at its largest possible size and is cut down afterwards.
    std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 64, '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               data.size(), reinterpret_cast<const std::uint8_t*>(data.data()),
                               &size, reinterpret_cast<std::uint8_t*>(out.data()))) {
        std::abort();
    }
    out.resize(size);
    return out;
}

const Fixture& fixture() {
    // Built on the first call and shared by later inputs, so the compression cost is paid once per
    // process.
    static const Fixture built = [] {
        Fixture f;
        f.paths = {"/index.html", "/assets/index-abc.js", "/assets/index-abc.css",
                   "/assets/KaTeX_Main-Regular.woff2", "/favicon.svg"};
        for (const auto& path : f.paths) f.contents.push_back("content of " + path);
        std::vector<std::size_t> offsets;
        for (const auto& content : f.contents) {
            offsets.push_back(f.blob.size());
            f.blob += compress(content);
        }
        for (std::size_t i = 0; i < f.paths.size(); ++i) {
            // An entry ends where the next begins, and the last ends with the blob. With offsets 0
            // and 20 in a 45-byte blob, the lengths are 20 and 25.
            const std::size_t end = i + 1 < offsets.size() ? offsets[i + 1] : f.blob.size();
            f.entries.push_back({f.paths[i], offsets[i], end - offsets[i], f.contents[i].size()});
        }
        f.table = {f.entries,
                   std::span(reinterpret_cast<const unsigned char*>(f.blob.data()), f.blob.size())};
        return f;
    }();
    return built;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& f = fixture();
    if (size > 0 && data[0] == 0xFF) {
        // A corrupt or hostile compressed entry with a claimed size of up to 64 KiB.
        const std::size_t claimed = size > 2 ? (data[1] << 8 | data[2]) : 0;
        // Bytes 1 and 2 give the claimed size, high byte first: 01 02 means 258. The min keeps the
        // span in bounds for inputs under three bytes, which claim 0 and pass an empty stream.
        const auto decoded = veltrin::brotli_decompress(
            std::span(data + std::min<std::size_t>(size, 3), size - std::min<std::size_t>(size, 3)),
            claimed);
        if (decoded && decoded->size() != claimed) std::abort();
        return 0;
    }
    const std::string_view request(reinterpret_cast<const char*>(data), size);
    const auto served = veltrin::serve_asset(f.table, request);
    // The fixture has an intact entry page, so even an unknown request must get an answer.
    if (!served) std::abort();
    bool listed = false;
    for (std::size_t i = 0; i < f.paths.size(); ++i) {
        if (f.paths[i] == request && request != "/") {
            listed = true;
            if (served->bytes != f.contents[i]) std::abort();
        }
    }
    // "/" is not among the paths, so it also has to end here with the entry page.
    if (!listed && served->path != veltrin::kEntryPage) std::abort();
    if (served->mime_type != veltrin::mime_type_for(served->path)) std::abort();
    return 0;
}
