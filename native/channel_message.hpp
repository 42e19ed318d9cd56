#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace veltrin {

// One message of the page's channel, decoded: {"cmd": name, "args": {...}} asks for a command,
// {"facility": name, "args": {...}} for a shell facility. Missing "args" are an empty object.
// An invalid message carries the error its answer gives.
struct ChannelRequest {
    enum class Kind { command, facility, invalid };
    Kind kind = Kind::invalid;
    std::string name;
    nlohmann::json arguments = nlohmann::json::object();
    std::string error;
};

// The error answered for a message that names neither a command nor a facility.
inline constexpr std::string_view kInvalidRequestError =
    "a request must name a command or a facility";
// The error for a message that is not JSON text (nor sent as text).
inline constexpr std::string_view kNotJsonError = "a request must be sent as JSON text";
// The error for text that holds a lone UTF-16 surrogate, escaped or encoded.
inline constexpr std::string_view kNotUtf16Error =
    "a request's text is not valid UTF-16: it holds a lone surrogate";
// How deep a request's arrays and objects may nest; the page's own go a few levels deep.
inline constexpr std::size_t kMaxRequestDepth = 64;
inline constexpr std::string_view kTooDeepError = "a request may nest at most 64 levels deep";

// Decodes the JSON text of one channel message; anything that is not such an object (text that
// is not JSON included) is `invalid`, with the error that says what is wrong. Never throws.
ChannelRequest decode_channel_message(std::string_view text);

}  // namespace veltrin
