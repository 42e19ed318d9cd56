#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace veltrin {

// Parses JSON text as nlohmann::json::parse does, an order of magnitude faster on long
// strings (a saved document travels as one): runs of plain characters are copied whole
// instead of a character at a time. Answers nullopt for text it leaves to nlohmann's parser:
// text that is not valid JSON, numbers, and nesting deeper than a channel message has. Where
// it answers, the value is the one nlohmann's parser gives.
std::optional<nlohmann::json> parse_json_quickly(std::string_view text);

}  // namespace veltrin
