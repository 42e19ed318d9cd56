#pragma once

#include <functional>
#include <string>

#include "native/commands.hpp"
#include "native/result.hpp"

namespace veltrin {

// The folder that holds the running executable, from /proc/self/exe. Pandoc is looked for
// there and nowhere else. The error is GLib's message.
Result<std::string> executable_folder();

// What a finished export wrote: `out_path` unchanged, how many images named in the document
// were not found, and how many were left out because they are no image files (another
// file, a folder, a device or a web address).
struct PandocExport {
    std::string path;
    int missing_resources = 0;
    int left_out = 0;
};

// Converts `markdown` (GitHub-Flavored Markdown) to `out_path` in Pandoc's output format
// `format` by running the file "pandoc" of `converter_folder`. The text goes to Pandoc
// through a temporary file of this export's own in the user's temporary folder, which is
// removed again when Pandoc has ended. Pandoc runs in the folder of `document_path` (the
// document's file); without a document path, or when its folder is not there, it runs in
// this process's folder. A document that names images is read by Pandoc in its sandbox
// through the image filter (image_filter.hpp), so that Pandoc reads only image files, relative
// addresses against the document's folder (none without one), and then converted. Pandoc is
// killed when this program ends. Fails
// with "Temp file error: {}", "Pandoc sidecar not found: {}" (when `converter_folder` is an
// error), "Pandoc failed to run: {}" or "Pandoc error: {Pandoc's standard error}".
Result<PandocExport> export_pandoc(const std::string& markdown, const std::string& format,
                                   const std::string& out_path,
                                   const Result<std::string>& converter_folder,
                                   const std::string& document_path = {});

// The number of distinct resources named in Pandoc's "[WARNING] Could not fetch resource"
// lines of `standard_error`.
int count_missing_resources(const std::string& standard_error);

// The distinct images the image filter reported as not found and as left out.
struct ReportedImages {
    int not_found = 0;
    int left_out = 0;
};
ReportedImages count_reported_images(const std::string& standard_error);

// Removes the temporary files of exports (veltrin-export-*.md and .json in the temporary
// folder, this user's) that no running export holds: those of an instance that was killed.
// An export holds an flock on each of its files for as long as they exist. On Windows it does
// nothing yet.
void remove_stale_exports();

// The command table's row for `export_pandoc`: asynchronous, with the arguments `markdown`,
// `format`, `outPath` and the optional `documentPath` (missing or empty for an untitled
// document), answering {path, missingResources, leftOut}; `converter_folder` is asked for the
// converter's folder on every export.
Command export_pandoc_command(std::function<Result<std::string>()> converter_folder);

}  // namespace veltrin
