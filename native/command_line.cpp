/*
 * Scans the command line for a request for help or version text and returns that text for the
 * caller to print.
 */
#include "native/command_line.hpp"

namespace veltrin {

namespace {

std::string help_text() {
    return "Usage: veltrin [OPTION...] [FILE]\n"
           "Edit Markdown files. Opens FILE when one is given; when veltrin already runs,\n"
           "FILE opens in its window.\n"
           "\n"
           "Options:\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n";
}

}  // namespace

std::optional<std::string> information_request(const std::vector<std::string>& command_line,
                                               std::string_view version) {
    // Index 0 is the program name. Arguments must match exactly, at any position: "veltrin
    // notes.md --version" still answers the version.
    for (std::size_t i = 1; i < command_line.size(); ++i) {
        const std::string_view argument = command_line[i];
        if (argument == "--help" || argument == "-h") return help_text();
        if (argument == "--version") return "veltrin " + std::string(version) + "\n";
    }
    return std::nullopt;
}

}  // namespace veltrin
