/*
 * Feeds message text through decoding, routing and the title cut, and checks what comes back.
 * answers_to is the shared path: it decodes the text, routes a command over the real table or
 * replies itself for the other kinds, and collects the replies in a local list. InlineRunner
 * finishes a task inside submit, so a task's reply is in that list before it is returned. Both
 * tests go through tables of rows, each with a rule that names it when a check fails.
 */
#include "native/channel_message.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "native/commands.hpp"
#include "native/window_title.hpp"

namespace veltrin {
namespace {

// Runs an asynchronous command's task at once.
class InlineRunner final : public TaskRunner {
public:
    void submit(std::function<void()> task) override { task(); }
};

// Every answer a message gets, as the channel gives them: decoded, then routed through the
// real command table (a facility is taken as answered by its name alone here).
std::vector<Answer> answers_to(const std::string& text) {
    std::vector<Answer> answers;
    const auto request = decode_channel_message(text);
    // Holds a reference to the local list, so it must not be called after this function returns.
    const ReplyFn reply = [&answers](Answer answer) { answers.push_back(std::move(answer)); };
    InlineRunner runner;
    switch (request.kind) {
        case ChannelRequest::Kind::command:
            // A false result means the name is not in the table and no reply was made, so the
            // failure is added here to keep the count at one.
            if (!route_command(command_table(), request.name, request.arguments, reply, runner)) {
                reply(Answer::failure(unknown_command_error(request.name)));
            }
            break;
        case ChannelRequest::Kind::facility:
            reply(Answer::success(request.name));
            break;
        case ChannelRequest::Kind::invalid:
            reply(Answer::failure(request.error));
            break;
    }
    return answers;
}

std::string repeated(const std::string& text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

// The enclosing object counts as one level, hence depth - 1 brackets: depth 3 gives args of [[]].
// Pass at least 2, since 1 leaves args without a value and 0 wraps the unsigned subtraction.
std::string nested_arguments(std::size_t depth) {
    return R"({"cmd":"open_file","args":)" + repeated("[", depth - 1) + repeated("]", depth - 1) +
           "}";
}

// Rows that get past decoding and the argument checks expect this path back inside the error,
// which shows how the text after it was decoded.
const std::string kMissing = "/nonexistent-veltrin-folder/a.md";

// Bad messages the page could post: each gets exactly one answer, an error that says what is
// wrong with it, and none reaches the file system.
TEST(ChannelMessages, EveryBadMessageGetsOneAnswerThatSaysWhatIsWrong) {
    struct Case {
        const char* rule;
        std::string text;
        std::string error;  // the start of the answer's error
    };
    const std::string utf16(kNotUtf16Error);
    const std::string deep(kTooDeepError);
    const std::string json(kNotJsonError);
    const std::string no_name(kInvalidRequestError);
    const std::vector<Case> cases = {
        {"a lone high surrogate", R"({"cmd":"open_file","args":{"path":"\ud800"}})", utf16},
        {"a lone low surrogate", R"({"cmd":"open_file","args":{"path":"x\uDC00"}})", utf16},
        {"a high surrogate before another escape",
         R"({"cmd":"open_file","args":{"path":"\ud800\u0041"}})", utf16},
        {"a high surrogate at the end of the text", R"({"cmd":"open_file","args":{"path":"\ud800)",
         utf16},
        {"a surrogate in a key", R"({"cmd":"open_file","args":{"\udfff":"x"}})", utf16},
        {"a surrogate in the command's name", R"({"cmd":"\ud800"})", utf16},
        {"a surrogate encoded in the text's own bytes",
         "{\"cmd\":\"open_file\",\"args\":{\"path\":\"\xED\xA0\x80\"}}", utf16},
        {"bytes that are not UTF-8", "{\"cmd\":\"open_file\",\"args\":{\"path\":\"\xFF\"}}", utf16},
        {"arguments nested 50,000 deep", nested_arguments(50000), deep},
        {"a message nested 50,000 deep", repeated("[", 50000) + repeated("]", 50000), deep},
        {"arguments one level too deep", nested_arguments(kMaxRequestDepth + 1), deep},
        {"text that is not JSON", "cmd=open_file", json},
        {"no text at all", "", json},
        {"JSON cut short", R"({"cmd":"open_file","args":{"path":"a)", json},
        {"a number too large for JSON", R"({"cmd":"open_file","args":{"path":1e999999}})", json},
        {"a list", R"([{"cmd":"open_file"}])", no_name},
        {"a string", R"("open_file")", no_name},
        {"a command that is no string", R"({"cmd":["open_file"]})", no_name},
        {"neither command nor facility", R"({"command":"open_file"})", no_name},
        {"an unknown command", R"({"cmd":"read_everything"})", "command read_everything not found"},
        {"an argument of the wrong type", R"({"cmd":"open_file","args":{"path":3}})",
         "invalid args `path` for command `open_file`: invalid type: number"},
        {"arguments nested to the limit are only the wrong type",
         nested_arguments(kMaxRequestDepth),
         "invalid args `path` for command `open_file`: command open_file missing"},
        {"brackets inside a string are text",
         R"({"cmd":"open_file","args":{"path":")" + kMissing + repeated("[", 100) + R"("}})",
         "Cannot read " + kMissing},
        {"a surrogate pair is text",
         R"({"cmd":"open_file","args":{"path":")" + kMissing + R"(\ud83d\ude00"}})",
         "Cannot read " + kMissing + "\xF0\x9F\x98\x80"},
        {"an escaped backslash before u is no escape",
         R"({"cmd":"open_file","args":{"path":")" + kMissing + R"(\\ud800"}})",
         "Cannot read " + kMissing + "\\ud800"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const auto answers = answers_to(c.text);
        // An ASSERT leaves the whole test, so the rows after a failing one do not run; it also
        // guards the answers[0] reads below.
        ASSERT_EQ(answers.size(), 1u);
        ASSERT_FALSE(answers[0].ok) << answers[0].value.dump();
        // Only the start is compared, so a row can leave out the detail that follows, such as the
        // reason a read failed.
        EXPECT_TRUE(answers[0].error.starts_with(c.error)) << answers[0].error;
    }
}

TEST(ChannelMessages, AFacilityWithAHugeTitleIsDecodedAndTheTitleIsCutForTheWindow) {
    // 16,777,216 characters, far above the 1024 that the window shows.
    const std::string title(16 * 1024 * 1024, 'x');
    const auto request =
        decode_channel_message(R"({"facility":"set_title","args":{"title":")" + title + "\"}}");
    ASSERT_EQ(request.kind, ChannelRequest::Kind::facility);
    // Decoding keeps the title whole; the shortening belongs to window_title, which the rows below
    // call directly.
    EXPECT_EQ(request.arguments["title"].get<std::string>().size(), title.size());

    struct Case {
        const char* rule;
        std::string title;
        std::string shown;
    };
    const std::string ellipsis = "\xE2\x80\xA6";
    // Three bytes long, so a limit that counted bytes instead of characters would fail the rows
    // built from it.
    const std::string euro = "\xE2\x82\xAC";
    // In the row with one euro sign too many, 3075 bytes go in and 3075 come out, because the
    // dropped sign and the ellipsis are both three bytes; only the content shows the cut. The
    // literals with \xFF and \xBD are split before "b", which would otherwise be read as another
    // hex digit of the escape.
    const std::vector<Case> cases = {
        {"a short title stays", "notes.md \xE2\x80\x94 veltrin", "notes.md \xE2\x80\x94 veltrin"},
        {"a title of exactly the most characters stays", repeated(euro, kMaxWindowTitleCharacters),
         repeated(euro, kMaxWindowTitleCharacters)},
        {"16 MiB are cut to the most characters", title,
         std::string(kMaxWindowTitleCharacters, 'x') + ellipsis},
        {"a cut never splits a character", repeated(euro, kMaxWindowTitleCharacters + 1),
         repeated(euro, kMaxWindowTitleCharacters) + ellipsis},
        {"bytes that are not UTF-8 are replaced",
         "a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(window_title(c.title), c.shown);
    }
}

}  // namespace
}  // namespace veltrin
