#pragma once

// The spell checker's languages for the user's locale.

#include <string>
#include <string_view>
#include <vector>

namespace veltrin {

// The dictionary names for the locale the environment names: LC_ALL, else LC_MESSAGES, else
// LANG (the first of them set and not empty), as "language_TERRITORY" without the codeset
// and modifier ("de_DE.UTF-8@euro" gives "de_DE"). The C and POSIX locales, an unset one and
// one that names no language give "en_US".
std::vector<std::string> spelling_languages(std::string_view lc_all, std::string_view lc_messages,
                                            std::string_view lang);

}  // namespace veltrin
