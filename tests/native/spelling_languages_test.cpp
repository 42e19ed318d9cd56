/*
 * Feeds spelling_languages fixed locale values and checks the one dictionary name it answers for
 * each set.
 */
#include "native/spelling_languages.hpp"

#include <gtest/gtest.h>

namespace veltrin {
namespace {

struct LocaleCase {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    const char* language;
};

TEST(SpellingLanguages, TheLocaleThatNamesMessagesGivesTheDictionaryElseEnglish) {
    // The first value that is set decides alone: with pt_BR.utf8, fr_CA.UTF-8 and de_DE.UTF-8
    // together, lc_all gives pt_BR. A C in lc_messages gives en_US although lang names German, and
    // the lower-case territory of en_gb is dropped, leaving en.
    const LocaleCase cases[] = {
        {"", "", "de_DE.UTF-8", "de_DE"},
        {"", "fr_CA.UTF-8", "de_DE.UTF-8", "fr_CA"},
        {"pt_BR.utf8", "fr_CA.UTF-8", "de_DE.UTF-8", "pt_BR"},
        {"", "", "ca_ES.UTF-8@valencia", "ca_ES"},
        {"", "", "es_419.UTF-8", "es_419"},
        {"", "", "nl", "nl"},
        {"", "", "C.UTF-8", "en_US"},
        {"", "", "POSIX", "en_US"},
        {"", "", "", "en_US"},
        {"", "C", "de_DE.UTF-8", "en_US"},
        {"", "", "../../etc/x", "en_US"},
        {"", "", "en_gb", "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lc_all) + " | " + c.lc_messages + " | " + c.lang);
        EXPECT_EQ(spelling_languages(c.lc_all, c.lc_messages, c.lang),
                  std::vector<std::string>{c.language});
    }
}

}  // namespace
}  // namespace veltrin
