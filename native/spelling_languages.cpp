/*
 * Picks one locale string by precedence, strips and checks it, and returns a list that holds
 * exactly one dictionary name, never an empty one.
 */
#include "native/spelling_languages.hpp"

#include <algorithm>
#include <cctype>

namespace veltrin {

namespace {

constexpr std::string_view kFallback = "en_US";

bool all_of_class(std::string_view text, int (*test)(int)) {
    // std::all_of is true for an empty range; without the first test "de_" would come back whole
    // instead of as "de".
    return !text.empty() && std::all_of(text.begin(), text.end(), [test](char c) {
        return test(static_cast<unsigned char>(c)) != 0;
    });
}

// "language[_TERRITORY]" from a locale name, or "" when it names no language.
std::string dictionary_name(std::string_view locale) {
    const auto end = locale.find_first_of(".@");
    if (end != std::string_view::npos) locale = locale.substr(0, end);
    // Tested after the cut, so "C.UTF-8" is caught here too.
    if (locale == "C" || locale == "POSIX") return {};
    const auto underscore = locale.find('_');
    const auto language = locale.substr(0, underscore);
    if (language.size() < 2 || language.size() > 3 || !all_of_class(language, std::islower)) {
        return {};
    }
    if (underscore == std::string_view::npos) return std::string(language);
    const auto territory = locale.substr(underscore + 1);
    // Digits cover area codes such as "es_419"; a mixed one like "de_De" falls back to "de".
    if (!all_of_class(territory, std::isupper) && !all_of_class(territory, std::isdigit)) {
        return std::string(language);
    }
    return std::string(locale);
}

}  // namespace

std::vector<std::string> spelling_languages(std::string_view lc_all, std::string_view lc_messages,
                                            std::string_view lang) {
    // Only the first non-empty value counts: LC_ALL "C" gives the fallback even when LANG is
    // "de_DE".
    std::string_view locale = !lc_all.empty() ? lc_all : !lc_messages.empty() ? lc_messages : lang;
    auto name = dictionary_name(locale);
    if (name.empty()) name = kFallback;
    return {name};
}

}  // namespace veltrin
