#pragma once

#include <functional>
#include <string>

#include "native/commands.hpp"
#include "native/result.hpp"

namespace veltrin {

// The folder that holds the running executable, from /proc/self/exe. Pandoc is looked for
// there and nowhere else. The error is GLib's message.
Result<std::string> executable_folder();

// Converts `markdown` (GitHub-Flavored Markdown) to `out_path` in Pandoc's output format
// `format` by running the file "pandoc" of `converter_folder`, and answers `out_path`
// unchanged. The text goes to Pandoc through a temporary file of this export's own in the
// user's temporary folder, which is removed again when Pandoc has ended. Fails with
// "Temp file error: {}", "Pandoc sidecar not found: {}" (when `converter_folder` is an
// error), "Pandoc failed to run: {}" or "Pandoc error: {Pandoc's standard error}".
Result<std::string> export_pandoc(const std::string& markdown, const std::string& format,
                                  const std::string& out_path,
                                  const Result<std::string>& converter_folder);

// The command table's row for `export_pandoc`: asynchronous, with the arguments `markdown`,
// `format` and `outPath`; `converter_folder` is asked for the converter's folder on every
// export.
Command export_pandoc_command(std::function<Result<std::string>()> converter_folder);

}  // namespace veltrin
