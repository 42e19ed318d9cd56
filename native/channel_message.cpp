#include "native/channel_message.hpp"

#include "native/json_text.hpp"

namespace veltrin {

ChannelRequest decode_channel_message(std::string_view text) {
    // A saved document arrives as one long string: the quick parser takes it whole.
    auto quick = parse_json_quickly(text);
    auto message = quick ? std::move(*quick) : nlohmann::json::parse(text, nullptr, false);
    ChannelRequest request;
    if (!message.is_object()) return request;
    if (const auto args = message.find("args"); args != message.end()) {
        request.arguments = std::move(*args);  // a document's text is not copied
    }

    const auto name_of = [&message](const char* key) -> const nlohmann::json* {
        const auto found = message.find(key);
        return found != message.end() && found->is_string() ? &*found : nullptr;
    };
    if (const auto* cmd = name_of("cmd")) {
        request.kind = ChannelRequest::Kind::command;
        request.name = cmd->get<std::string>();
    } else if (const auto* facility = name_of("facility")) {
        request.kind = ChannelRequest::Kind::facility;
        request.name = facility->get<std::string>();
    }
    return request;
}

}  // namespace veltrin
