#pragma once

#include <functional>
#include <string>

#include "native/commands.hpp"
#include "native/result.hpp"

namespace veltrin {

// The folder that holds the running executable, from /proc/self/exe. Pandoc is looked for
// there and nowhere else. The error is GLib's message.
Result<std::string> executable_folder();

// What a finished export wrote: `out_path` unchanged, and how many resources (images) named
// in the document Pandoc could not fetch and left out.
struct PandocExport {
    std::string path;
    int missing_resources = 0;
};

// Converts `markdown` (GitHub-Flavored Markdown) to `out_path` in Pandoc's output format
// `format` by running the file "pandoc" of `converter_folder`. The text goes to Pandoc
// through a temporary file of this export's own in the user's temporary folder, which is
// removed again when Pandoc has ended. Pandoc runs in the folder of `document_path` (the
// document's file), so relative image paths resolve as they do beside the document; without
// a document path, or when its folder is not there, it runs in this process's folder. Fails
// with "Temp file error: {}", "Pandoc sidecar not found: {}" (when `converter_folder` is an
// error), "Pandoc failed to run: {}" or "Pandoc error: {Pandoc's standard error}".
Result<PandocExport> export_pandoc(const std::string& markdown, const std::string& format,
                                   const std::string& out_path,
                                   const Result<std::string>& converter_folder,
                                   const std::string& document_path = {});

// The number of distinct resources named in Pandoc's "[WARNING] Could not fetch resource"
// lines of `standard_error`.
int count_missing_resources(const std::string& standard_error);

// The command table's row for `export_pandoc`: asynchronous, with the arguments `markdown`,
// `format`, `outPath` and `documentPath` (empty for an untitled document), answering
// {path, missingResources}; `converter_folder` is asked for the converter's folder on every
// export.
Command export_pandoc_command(std::function<Result<std::string>()> converter_folder);

}  // namespace veltrin
