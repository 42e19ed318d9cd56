// The channel's quick JSON parser against nlohmann's: wherever the quick parser answers, the
// text is JSON for nlohmann too and both give the same value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "native/json_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto quick = veltrin::parse_json_quickly(text);
    if (!quick) return 0;
    const auto full = nlohmann::json::parse(text, nullptr, false);
    if (full.is_discarded() || full != *quick) std::abort();
    return 0;
}
