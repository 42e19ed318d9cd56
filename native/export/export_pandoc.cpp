/*
 * Turns what Pandoc and the image filter write to standard error into counts, and builds the table
 * row that runs an export. Both counters walk the text line by line and share no state. For a
 * document with images, export_pandoc adds the filter's not-found count from the first run to the
 * missing resources of the second.
 */
#include "native/export/export_pandoc.hpp"

#include <set>
#include <string_view>
#include <utility>

#include "native/export/image_filter.hpp"

namespace veltrin {

int count_missing_resources(const std::string& standard_error) {
    constexpr std::string_view kPrefix = "[WARNING] Could not fetch resource ";
    std::set<std::string> names;
    std::string_view rest(standard_error);
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const auto line = rest.substr(0, end);
        // A last line without a newline empties the rest, which ends the loop.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!line.starts_with(kPrefix)) continue;
        auto name = line.substr(kPrefix.size());
        // The resource is followed by ": " and the reason, which may hold ": " itself.
        if (const auto reason = name.find(": "); reason != std::string_view::npos) {
            // "a.png: not found: x" gives "a.png", so one resource reported with two reasons
            // counts once.
            name = name.substr(0, reason);
        }
        names.emplace(name);
    }
    return static_cast<int>(names.size());
}

ReportedImages count_reported_images(const std::string& standard_error) {
    // The views point into `standard_error`, which outlives both sets, so no text is copied.
    std::set<std::string_view> not_found;
    std::set<std::string_view> left_out;
    std::string_view rest(standard_error);
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const auto line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.starts_with(kNotFoundReport))
            not_found.insert(line.substr(kNotFoundReport.size()));
        if (line.starts_with(kLeftOutReport)) left_out.insert(line.substr(kLeftOutReport.size()));
    }
    return {static_cast<int>(not_found.size()), static_cast<int>(left_out.size())};
}

Command export_pandoc_command(std::function<Result<std::string>()> converter_folder) {
    return {"export_pandoc",
            {"markdown", "format", "outPath"},
            CommandMode::asynchronous,
            [converter_folder = std::move(converter_folder)](
                const std::vector<std::string>& a) -> Result<nlohmann::json> {
                // a[3] is the optional documentPath, placed after the three required arguments and
                // "" when missing. `converter_folder` runs here on a worker thread, so it must be
                // callable from there.
                auto out = export_pandoc(a[0], a[1], a[2], converter_folder(), a[3]);
                if (!out) return fail(out.error());
                return nlohmann::json{{"path", out.value().path},
                                      {"missingResources", out.value().missing_resources},
                                      {"leftOut", out.value().left_out}};
            },
            {"documentPath"}};
}

}  // namespace veltrin
