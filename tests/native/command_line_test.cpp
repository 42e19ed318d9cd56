/*
 * Checks which command lines are answered with a text instead of starting the program.
 * information_request gets the whole command line and a version string; an empty result means
 * normal start-up.
 */
#include "native/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrin {
namespace {

struct Case {
    std::vector<std::string> command_line;
    const char* expected_start;  // nullptr: the program starts normally
};

TEST(InformationRequest, AnswersHelpAndVersionAndLeavesEverythingElseToStartUp) {
    // Options match as whole words, so "--helpful" and "-help" start the program. They count at
    // any position after the program name, and the first one wins when both are given.
    const std::vector<Case> cases = {
        {{"veltrin"}, nullptr},
        {{"veltrin", "notes.md"}, nullptr},
        {{"veltrin", "--automation"}, nullptr},
        {{"veltrin", "--unknown", "notes.md"}, nullptr},
        {{"veltrin", "--helpful"}, nullptr},
        {{"veltrin", "-help"}, nullptr},
        {{"veltrin", "--help"}, "Usage: veltrin"},
        {{"veltrin", "-h"}, "Usage: veltrin"},
        {{"veltrin", "--version"}, "veltrin 9.8.7\n"},
        {{"veltrin", "notes.md", "--version"}, "veltrin 9.8.7\n"},
        {{"veltrin", "--version", "--help"}, "veltrin 9.8.7\n"},
        {{"veltrin", "--help", "--version"}, "Usage: veltrin"},
        // The program's own path is not an argument, whatever it is called.
        {{"--help"}, nullptr},
    };
    for (const auto& c : cases) {
        const auto text = information_request(c.command_line, "9.8.7");
        // The command line is joined for the failure message, as the rows carry no label.
        std::string shown;
        for (const auto& argument : c.command_line) shown += argument + " ";
        if (c.expected_start == nullptr) {
            EXPECT_FALSE(text.has_value()) << shown;
        } else {
            // The text is dereferenced next, so an empty result must end the test here.
            ASSERT_TRUE(text.has_value()) << shown;
            EXPECT_TRUE(text->starts_with(c.expected_start)) << shown << "-> " << *text;
        }
    }
}

TEST(InformationRequest, HelpNamesEveryOptionItAnswers) {
    const auto help = information_request({"veltrin", "--help"}, "0.1.0").value();
    EXPECT_NE(help.find("[FILE]"), std::string::npos);
    EXPECT_NE(help.find("--help"), std::string::npos);
    EXPECT_NE(help.find("--version"), std::string::npos);
    // The text has to end its own last line.
    EXPECT_EQ(help.back(), '\n');
}

}  // namespace
}  // namespace veltrin
