#pragma once

#include <string_view>

namespace veltrin {

// The Lua filter a Pandoc export reads the document through when it names images. It runs in
// Pandoc's own reading of the Markdown, before anything may fetch an image, and keeps only the
// images the editor's view would show: a regular file whose first bytes make it a PNG, JPEG,
// GIF, WebP, AVIF or SVG image (image_type_of) of at most 64 MB, named by a relative address
// (against the folder in VELTRIN_DOCUMENT_FOLDER; none when that is empty), an absolute path or
// a file: address. Such an image is given its absolute path; every other image (another file,
// a folder, a device, a web address) becomes its description, and a data: address stays. Each
// image left out is reported on standard error, one line each, as kLeftOutReport or
// kNotFoundReport followed by the address as written.
std::string_view image_filter_source();

inline constexpr std::string_view kLeftOutReport = "[veltrin] left out: ";
inline constexpr std::string_view kNotFoundReport = "[veltrin] not found: ";

}  // namespace veltrin
