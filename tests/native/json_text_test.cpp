#include "native/json_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace veltrin {
namespace {

using namespace std::string_literals;

// Where the quick parser answers, it answers what nlohmann's parser does; what it leaves
// (numbers, deep nesting) or refuses (no JSON, ill-formed UTF-8, lone surrogates) goes to
// nlohmann's parser, which decides.
TEST(ParseJsonQuickly, AnswersAsNlohmannDoesOrLeavesTheTextToIt) {
    struct Case {
        std::string text;
        bool quick;
    };
    const Case cases[] = {
        {R"({"cmd":"save_file","args":{"path":"/tmp/a.md","content":"# Title\n\nText"}})", true},
        {R"( { "a" : [ true , false , null , "x" , { } , [ ] ] } )", true},
        {R"({"a":"\"\\\/\b\f\n\r\t\u00e9\u20AC\ud83d\ude00"})", true},
        {"{\"a\":\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"}"s, true},
        {R"({"a":1,"b":2})", false},
        {R"({"a":"x","a":"y"})", true},        // the same key twice: the last value
        {"{\"a\":\"\xC3\"}"s, false},          // cut UTF-8
        {"{\"a\":\"\xED\xA0\x80\"}"s, false},  // an encoded surrogate
        {"{\"a\":\"\xC0\xAF\"}"s, false},      // an overlong form
        {R"({"a":"\ud800"})", false},          // a lone high surrogate
        {R"({"a":"\udc00x"})", false},         // a lone low surrogate
        {"{\"a\":\"tab\there\"}"s, false},     // a control character
        {R"({"a":"\x"})", false},
        {R"({"a":"unterminated)", false},
        {R"({"a":true,})", false},
        {R"({"a":true} x)", false},
        {"\xEF\xBB\xBF{}"s, false},  // a byte-order mark, which nlohmann skips
        {std::string(100, '[') + std::string(100, ']'), false},
        {"", false},
    };
    for (const auto& c : cases) {
        const auto quick = parse_json_quickly(c.text);
        const auto full = nlohmann::json::parse(c.text, nullptr, false);
        EXPECT_EQ(quick.has_value(), c.quick) << c.text;
        if (quick) {
            EXPECT_EQ(*quick, full) << c.text;
        }
    }
}

TEST(ParseJsonQuickly, TakesALongStringWhole) {
    std::string content;
    for (int i = 0; i < 100000; ++i) content += "Line " + std::to_string(i) + " \xC3\xA9 \"q\"\n";
    const std::string text =
        nlohmann::json{{"cmd", "save_file"}, {"args", {{"content", content}}}}.dump();
    const auto quick = parse_json_quickly(text);
    ASSERT_TRUE(quick);
    EXPECT_EQ((*quick)["args"]["content"], content);
}

}  // namespace
}  // namespace veltrin
