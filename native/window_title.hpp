#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veltrin {

// The most characters of a window title the shell shows. The window system takes a title in
// one request, and a longer one (a document named by megabytes of text) would end the
// program (X11 answers BadLength); nobody reads a title this long anyway.
inline constexpr std::size_t kMaxWindowTitleCharacters = 1024;

// `title` as the window shows it: at most kMaxWindowTitleCharacters characters, cut at a
// character's boundary and ended with "…" when it was longer; text that is not UTF-8 has each
// invalid byte replaced by U+FFFD.
std::string window_title(std::string_view title);

}  // namespace veltrin
