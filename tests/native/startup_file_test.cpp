/*
 * Checks how a process's command line becomes the path to open at start. first_path_argument and
 * startup_path take their input as parameters, so they are fed made-up command lines;
 * get_startup_file and current_command_line read the running process, so they need one started
 * with chosen arguments. For that the test binary spawns itself: probe_command_line names a
 * temporary file in an environment variable, the new process writes a JSON report there during
 * static initialisation and exits, and the parent waits for it and parses the report.
 */
#include "native/startup_file.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace veltrin {
namespace {

namespace fs = std::filesystem;

// When the test binary is started with this variable set, it writes what it reads of its own
// command line to the named file and exits before any test runs. This lets a test start a
// process with exactly the arguments it wants, which cannot be done in-process.
constexpr const char* kProbeVariable = "VELTRIN_TEST_COMMAND_LINE_PROBE";

// Returns false in an ordinary test run. In a probe it does not return, because the process ends
// inside it.
bool answer_probe_if_asked() {
    const char* out_path = std::getenv(kProbeVariable);
    if (out_path == nullptr) return false;
    const auto startup = get_startup_file();
    const nlohmann::json report = {
        {"command_line", current_command_line()},
        {"startup_file", startup ? nlohmann::json(*startup) : nlohmann::json(nullptr)},
    };
    // The stream is a temporary, so it is flushed and closed at the end of this statement. That
    // has to happen before _Exit, which runs no destructors. dump() throws on text that is not
    // valid UTF-8, so a probe holding such text ends without a report and without status 0.
    std::ofstream(out_path, std::ios::binary) << report.dump();
    std::_Exit(0);
}

// Initialising this constant is what runs the probe: it happens before main, hence before
// GoogleTest could read the probe's arguments as its own. Constants defined further down, such as
// kReplacement, are not yet built at that point, so the probe must not use them.
[[maybe_unused]] const bool probe_answered = answer_probe_if_asked();

// U+FFFD, the replacement character, in UTF-8.
const std::string kReplacement = "\xEF\xBF\xBD";

TEST(FirstPathArgument, TheFirstArgumentNotStartingWithADashIsTheStartupPath) {
    using Line = std::vector<std::string>;
    struct Case {
        const char* rule;
        Line command_line;
        std::optional<std::string> expected;
    };
    // Item 0 is the program and is skipped even when it looks like a document, so {"notes.md"}
    // gives nothing. After it, the first item without a leading dash is answered unchanged:
    // {"veltrin", "-file.md", "x.md"} gives x.md.
    const std::vector<Case> cases = {
        {"an empty command line has no path", {}, std::nullopt},
        {"the program alone has no path", {"/usr/bin/veltrin"}, std::nullopt},
        {"the program's own path is never taken", {"notes.md"}, std::nullopt},
        {"a short option alone is no path", {"veltrin", "-x"}, std::nullopt},
        {"a long option alone is no path", {"veltrin", "--flag"}, std::nullopt},
        {"a lone dash is an option, not a path", {"veltrin", "-"}, std::nullopt},
        {"options are passed over wherever they stand",
         {"veltrin", "-x", "--flag", "a.md"},
         "a.md"},
        {"an option after the file is ignored", {"veltrin", "a.md", "--flag"}, "a.md"},
        {"of two files the first is taken", {"veltrin", "a.md", "b.md"}, "a.md"},
        {"an empty argument is taken as the empty path", {"veltrin", ""}, ""},
        {"an empty argument before a file wins", {"veltrin", "", "b.md"}, ""},
        {"a file whose name starts with a dash is never taken",
         {"veltrin", "-file.md"},
         std::nullopt},
        {"a dash-named file is passed over for a later one",
         {"veltrin", "-file.md", "x.md"},
         "x.md"},
        {"spaces are kept, not trimmed", {"veltrin", "  my notes.md "}, "  my notes.md "},
        {"quotes are kept, not removed", {"veltrin", "\"quoted.md\""}, "\"quoted.md\""},
        {"a relative path is not made absolute", {"veltrin", "../docs/x.md"}, "../docs/x.md"},
        {"a path that does not exist is still taken",
         {"veltrin", "/no/such/folder/never.md"},
         "/no/such/folder/never.md"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(first_path_argument(c.command_line), c.expected);
    }
}

TEST(StartupPath, TheFirstPathArgumentIsMadeAbsoluteAgainstTheLaunchingFolder) {
    using Line = std::vector<std::string>;
    // The option is skipped, then the folder and a slash are put before the relative name; the
    // absolute path in the next check ignores the folder.
    EXPECT_EQ(startup_path(Line{"veltrin", "-x", "rel.md"}, "/home/u"), "/home/u/rel.md");
    EXPECT_EQ(startup_path(Line{"veltrin", "/abs.md"}, "/home/u"), "/abs.md");
    EXPECT_EQ(startup_path(Line{"veltrin", ""}, "/home/u"), "");
    EXPECT_EQ(startup_path(Line{"veltrin"}, "/home/u"), std::nullopt);
}

TEST(StartupFile, EveryCallAnswersTheSame) {
    const auto first = get_startup_file();
    EXPECT_EQ(get_startup_file(), first);
    // Ties the answer for the real process to the function tested above. With a relative argument
    // the two agree only while the current folder is still the one the process started in.
    EXPECT_EQ(startup_path(current_command_line(), fs::current_path().string()), first);
}

// Starts this test binary as a probe named "veltrin-probe" with `arguments` and returns its
// report, or nothing when the probe did not run to its end.
std::optional<nlohmann::json> probe_command_line(const std::vector<std::string>& arguments) {
    // mkstemp overwrites the X's in place, so pattern then holds the real path. The file is
    // created only to claim a unique name; the probe opens it again by that name.
    std::string pattern = (fs::temp_directory_path() / "veltrin-probe-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return std::nullopt;
    ::close(fd);

    // posix_spawn takes pointers to writable strings and a null pointer as the end mark. The
    // pointers lead into program_name and owned, so neither may change until the spawn is done.
    std::vector<char*> argv;
    std::string program_name = "veltrin-probe";
    std::vector<std::string> owned = arguments;
    argv.push_back(program_name.data());
    for (auto& argument : owned) argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    environment.push_back(std::string(kProbeVariable) + "=" + pattern);
    // Pointers are collected only once environment is complete, since a later push_back could move
    // the strings and leave them dangling.
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    std::optional<nlohmann::json> report;
    // /proc/self/exe starts this same binary whatever argv[0] says, which is why the probe can
    // carry a made-up program name.
    if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        // Only a normal exit with status 0 counts, so a probe that was killed or aborted gives no
        // report.
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            std::ifstream in(pattern, std::ios::binary);
            const std::string text{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
            // With exceptions turned off, parse marks bad or empty text as discarded, which the
            // next line turns into no report.
            report = nlohmann::json::parse(text, nullptr, false);
            if (report->is_discarded()) report.reset();
        }
    }
    ::unlink(pattern.c_str());
    return report;
}

TEST(StartupFile, TheProcessCommandLineKeepsEmptyArgumentsAndMendsInvalidBytes) {
    // 0xE9 followed by a dot is not valid UTF-8, so that single byte is expected back as one
    // replacement character.
    const auto report = probe_command_line({"--flag", "", "caf\xE9.md", "with space.md"});
    ASSERT_TRUE(report.has_value()) << "the probe process did not report";
    const std::vector<std::string> expected = {"veltrin-probe", "--flag", "",
                                               "caf" + kReplacement + ".md", "with space.md"};
    EXPECT_EQ((*report)["command_line"].get<std::vector<std::string>>(), expected);
    EXPECT_EQ((*report)["startup_file"], nlohmann::json(""));

    // A relative path is made absolute against the folder the process started in.
    const auto relative = probe_command_line({"--flag", "docs/rel.md"});
    ASSERT_TRUE(relative.has_value()) << "the probe process did not report";
    EXPECT_EQ((*relative)["startup_file"],
              nlohmann::json(fs::current_path().string() + "/docs/rel.md"));
}

TEST(StartupFile, ANonUtf8StartupPathIsAnsweredAsValidText) {
    const auto report = probe_command_line({"-v", "\xFF\xFE/notes.md", "second.md"});
    ASSERT_TRUE(report.has_value()) << "the probe process did not report";
    // Both 0xFF and 0xFE are invalid and each becomes its own replacement character. The result
    // does not begin with a slash, so it is placed under the current folder, which the probe
    // inherits; second.md is not reached.
    EXPECT_EQ((*report)["startup_file"], nlohmann::json(fs::current_path().string() + "/" +
                                                        kReplacement + kReplacement + "/notes.md"));
}

}  // namespace
}  // namespace veltrin
