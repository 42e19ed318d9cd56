#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace veltrin {

// One message of the page's channel, decoded: {"cmd": name, "args": {...}} asks for a command,
// {"facility": name, "args": {...}} for a shell facility. Missing "args" are an empty object.
struct ChannelRequest {
    enum class Kind { command, facility, invalid };
    Kind kind = Kind::invalid;
    std::string name;
    nlohmann::json arguments = nlohmann::json::object();
};

// The error answered for a message that names neither a command nor a facility.
inline constexpr std::string_view kInvalidRequestError =
    "a request must name a command or a facility";

// Decodes the JSON text of one channel message; anything that is not such an object (text that
// is not JSON included) is `invalid`. Never throws.
ChannelRequest decode_channel_message(std::string_view text);

}  // namespace veltrin
