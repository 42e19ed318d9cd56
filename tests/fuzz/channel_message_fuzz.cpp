// The page's channel messages and the router's argument handling: any text the page can post
// is decoded and routed over a table of the real commands' argument lists, with handlers that
// only echo their arguments (the real handlers would touch the file system). Every message
// gets one answer: a request's, or the error of one that is not a request (not JSON, not valid
// UTF-16, nested too deep, naming nothing); a title is cut to what the window shows.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "native/channel_message.hpp"
#include "native/commands.hpp"
#include "native/utf8.hpp"
#include "native/window_title.hpp"

namespace {

using veltrin::Answer;
using veltrin::CommandTable;

// Runs asynchronous commands at once, on the fuzzing thread.
class InlineRunner final : public veltrin::TaskRunner {
public:
    void submit(std::function<void()> task) override { task(); }
};

// The real table's names and argument lists; each handler answers its arguments, joined.
const CommandTable& echo_table() {
    static const CommandTable table = [] {
        CommandTable echo;
        for (const auto& command : veltrin::command_table()) {
            echo.push_back(
                {command.name, command.arguments, command.mode,
                 [](const std::vector<std::string>& args) -> veltrin::Result<nlohmann::json> {
                     return nlohmann::json(args);
                 },
                 command.optional_arguments});
        }
        echo.push_back(
            {"async_echo",
             {"a", "b"},
             veltrin::CommandMode::asynchronous,
             [](const std::vector<std::string>& args) -> veltrin::Result<nlohmann::json> {
                 return nlohmann::json(args);
             }});
        return echo;
    }();
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto request = veltrin::decode_channel_message(text);
    // A message that is not a request says what is wrong with it; a request carries no error.
    if ((request.kind == veltrin::ChannelRequest::Kind::invalid) == request.error.empty()) {
        std::abort();
    }
    if (request.kind == veltrin::ChannelRequest::Kind::facility) {
        // The window takes any title the page may send, cut to what it shows.
        if (request.name == "set_title" && request.arguments.is_object()) {
            const auto title = request.arguments.find("title");
            if (title != request.arguments.end() && title->is_string()) {
                const auto shown = veltrin::window_title(title->get<std::string>());
                if (!veltrin::is_valid_utf8(shown) ||
                    shown.size() > 4 * veltrin::kMaxWindowTitleCharacters + 3) {
                    std::abort();
                }
            }
        }
        return 0;
    }
    if (request.kind != veltrin::ChannelRequest::Kind::command) return 0;

    InlineRunner runner;
    int answers = 0;
    const bool routed = veltrin::route_command(
        echo_table(), request.name, request.arguments,
        [&](Answer answer) {
            ++answers;
            // An answer is a value or an error, and the error always names what was wrong.
            if (!answer.ok && answer.error.empty()) std::abort();
            if (answer.ok && !answer.value.is_array()) std::abort();
            // What goes back to the page must serialise, whatever bytes the arguments held.
            (void)answer.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        },
        runner);
    if (routed != (answers == 1)) std::abort();  // exactly one answer for a known name
    return 0;
}
