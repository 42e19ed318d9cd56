/*
 * Runs export_pandoc against converter scripts that record how they were called, and against the
 * real Pandoc found through executable_folder(). A global environment first gives the program a
 * private temporary folder, so a test can list what an export left there. StandIn adds a scratch
 * folder per test, which doubles as the converter's folder; RealPandoc keeps it only for documents
 * and output. Tests that go through the command table hand work to a WorkerPool and collect the
 * replies in an Inbox. The environment has to be in place before GLib first asks for the temporary
 * folder, because that answer is kept for the life of the process.
 */
#include "native/export/export_pandoc.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "native/commands.hpp"
#include "native/files/image_file.hpp"
#include "native/worker_pool.hpp"

namespace veltrin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Only a safety net so that a hang fails the test instead of stopping the run.
constexpr auto kSafetyTimeout = std::chrono::seconds(20);

// Every export of this test program writes its temporary input into a folder of its own,
// so the tests can see exactly what an export leaves behind. GLib reads TMPDIR once, on
// first use, so it is set before any test runs. A death test's child process runs this
// program again and shares the parent's folder through kShareVariable.
class PrivateTempFolder : public ::testing::Environment {
public:
    void SetUp() override {
        // A process that finds the variable set only borrows the folder: with owner_ false its
        // TearDown leaves the folder alone, so a death test's child cannot delete it while the
        // parent still works in it.
        if (const char* shared = std::getenv(kShareVariable)) {
            folder_ = shared;
            owner_ = false;
        } else {
            // The mutable string is needed because mkdtemp writes the final name over the X's in
            // place. TMPDIR is still unchanged here, so the folder is created in the surrounding
            // temporary folder.
            std::string pattern =
                (fs::temp_directory_path() / "veltrin-export-tmp-XXXXXX").string();
            ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
            // Every test of this program sees the folder as its temporary folder, and some
            // run children as another user that must reach their own folders inside it.
            ASSERT_EQ(::chmod(pattern.c_str(), 0755), 0);
            folder_ = pattern;
            owner_ = true;
            ::setenv(kShareVariable, folder_.c_str(), 1);
        }
        ::setenv("TMPDIR", folder_.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload reports a failed removal through its argument instead of
        // throwing out of the teardown.
        if (owner_) fs::remove_all(folder_, ignored);
    }
    static const std::string& folder() { return folder_; }

private:
    static constexpr const char* kShareVariable = "VELTRIN_EXPORT_TEST_TMPDIR";
    // Static so that the free helper functions and the fixtures can reach it without the
    // environment object. It is empty until SetUp has run.
    static inline std::string folder_;
    bool owner_ = false;
};
// Registration happens during static initialisation, before any test runs. GoogleTest owns the
// object from then on, so nothing here may delete it.
const auto* const kPrivateTemp = ::testing::AddGlobalTestEnvironment(new PrivateTempFolder);

// A file that cannot be opened reads as an empty string. Tests that need to tell a missing file
// from an empty one ask fs::exists instead.
std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary that is flushed and closed at the end of the statement, so the bytes
// are on disk before the caller starts a process that reads them. An existing file is replaced.
void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Only text ended by a newline counts as a line, so "a\nb" gives just "a". That fits the recorded
// arguments, where the script writes a newline after each one.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            out.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return out;
}

// What an export left in the temporary folder.
std::vector<std::string> temp_inputs_left() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(PrivateTempFolder::folder())) {
        const auto name = entry.path().filename().string();
        // The StandIn folders lie in this same folder but begin with "veltrin-standin", so the
        // prefix keeps them out. Anything a test itself creates under the prefix does count and
        // has to be removed again by that test.
        if (name.starts_with("veltrin-export")) names.push_back(name);
    }
    return names;
}

// A folder standing in for the executable's: it holds a stand-in "pandoc" script (or
// nothing) and a "record" folder where the script leaves what it saw.
class StandIn : public ::testing::Test {
protected:
    void SetUp() override {
        // The space in the name ends up in every path built from dir_, so a command line that was
        // split at spaces would fail these tests. TMPDIR already points to the private folder, so
        // this one is created inside it.
        std::string pattern = (fs::temp_directory_path() / "veltrin-standin XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::create_directory(record_dir());
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Installs a converter whose body runs after it has recorded its arguments, the input
    // file's text, path and mode.
    void install_converter(const std::string& body) {
        // The recording part runs before the body, so even a body that fails or kills itself
        // leaves its records. "${@: -1}" is the last argument, the input file, and is bash syntax
        // that a plain sh need not know; the body can use $input and $record too. The record path
        // stands in single quotes, so it must not contain one itself.
        const std::string script =
            "#!/bin/bash\n"
            "record='" +
            record_dir() +
            "'\n"
            "printf '%s\\n' \"$@\" > \"$record/args\"\n"
            "input=\"${@: -1}\"\n"
            "cat \"$input\" > \"$record/input\"\n"
            "printf '%s' \"$input\" > \"$record/input-path\"\n"
            "stat -c %a \"$input\" > \"$record/input-mode\"\n"
            "pwd > \"$record/cwd\"\n" +
            body + "\n";
        // A second call in the same test replaces the script, which is how a loop gives each case
        // its own behaviour. The execute permission set next is what allows the script to be
        // started.
        write_bytes(converter(), script);
        fs::permissions(converter(), fs::perms::owner_all);
    }

    // The export looks for this file name inside the folder it is given, so the name must stay
    // "pandoc".
    [[nodiscard]] std::string converter() const { return dir_ + "/pandoc"; }
    [[nodiscard]] std::string record_dir() const { return dir_ + "/record"; }
    // Records stay until the next run overwrites them, so after several exports this shows the
    // latest one.
    [[nodiscard]] std::string recorded(const std::string& name) const {
        return read_bytes(record_dir() + "/" + name);
    }

    std::string dir_;
};

TEST_F(StandIn, ASuccessfulExportRunsTheConverterWithTheEightArgumentsAndAnswersOutPath) {
    install_converter("echo 'some output'; echo '[WARNING] a warning' >&2; exit 0");
    // Windows line ends and multi-byte UTF-8 characters would reveal any newline translation or
    // re-encoding on the way to the input file.
    const std::string markdown = "# Title\r\n\r\nZ\xC3\xBCrich \xE2\x80\x94 text\n";
    // The script never creates this path. The export still succeeds, so success comes from the
    // converter's exit code and not from a check for the output file, and the path is answered
    // exactly as it was given.
    const std::string out = "/some folder/Out Name.DOCX";

    const auto answer = export_pandoc(markdown, "docx", out, dir_);

    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer.value().path, out);
    EXPECT_EQ(answer.value().missing_resources, 0) << "other warnings are not counted";
    const auto input_path = recorded("input-path");
    EXPECT_EQ(lines(recorded("args")),
              (std::vector<std::string>{"-f", "gfm", "-t", "docx", "-s", "-o", out, input_path}));
    EXPECT_EQ(recorded("input"), markdown) << "the text goes over byte for byte";
    EXPECT_EQ(fs::path(input_path).parent_path().string(), PrivateTempFolder::folder());
    EXPECT_TRUE(fs::path(input_path).filename().string().starts_with("veltrin-export-"));
    EXPECT_EQ(fs::path(input_path).extension().string(), ".md");
    // The mode is in octal: 600 lets only the owner read and write the document's text while it
    // lies in the temporary folder. The newline comes from stat.
    EXPECT_EQ(recorded("input-mode"), "600\n");
    EXPECT_TRUE(temp_inputs_left().empty()) << "the input is removed after the export";
}

// Relative image paths resolve beside the document: Pandoc runs in its folder. An untitled
// document, or one whose folder is gone, runs in this process's folder as before.
TEST_F(StandIn, TheConverterRunsInTheDocumentsFolder) {
    install_converter("exit 0");
    const std::string documents = dir_ + "/my notes";
    fs::create_directory(documents);
    // The test process never changes its own folder, so the two cases without a usable document
    // folder must record exactly this one.
    const std::string here = fs::current_path().string();
    struct Case {
        const char* rule;
        std::string document_path;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a saved document", documents + "/doc.md", documents},
        {"an untitled document", "", here},
        {"a document whose folder is gone", dir_ + "/gone/doc.md", here},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const auto answer =
            export_pandoc("text", "docx", dir_ + "/out.docx", dir_, c.document_path);
        ASSERT_TRUE(answer.ok()) << answer.error();
        EXPECT_EQ(recorded("cwd"), c.expected + "\n");
        // The document's path changes only the folder the converter runs in. It adds nothing to
        // the command line, which keeps its eight arguments.
        EXPECT_EQ(lines(recorded("args")).size(), 8u);
    }
}

TEST(CountMissingResources, EachResourcePandocCouldNotFetchCountsOnce) {
    struct Case {
        const char* rule;
        std::string standard_error;
        int expected;
    };
    // Repeats are recognised by the resource's name: img/a.png and img/b.png give 2, while a.png
    // twice gives 1. The continuation lines of a long reason add nothing, and a last line without
    // a newline still counts.
    const std::vector<Case> cases = {
        {"no warnings", "", 0},
        {"another warning", "[WARNING] Duplicate identifier 'a'\n", 0},
        {"two images",
         "[WARNING] Could not fetch resource img/a.png: replacing image with description\n"
         "[WARNING] Could not fetch resource img/b.png: replacing image with description\n",
         2},
        {"the same image twice",
         "[WARNING] Could not fetch resource a.png: replacing image with description\n"
         "[WARNING] Could not fetch resource a.png: replacing image with description\n",
         1},
        {"an address, with a reason over several lines",
         "[WARNING] Could not fetch resource http://x.invalid/a.png: HttpExceptionRequest {\n"
         "    host = \"x.invalid\"\n  }\n",
         1},
        {"the last line without a newline",
         "[WARNING] Could not fetch resource c.png: PandocResourceNotFound \"c.png\"", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(count_missing_resources(c.standard_error), c.expected);
    }
}

TEST_F(StandIn, AnEmptyDocumentStillRunsTheConverterAndAnyFormatTextIsPassedOn) {
    install_converter("exit 0");
    const auto answer = export_pandoc("", "no-such-format", "out", dir_);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(recorded("input"), "");
    // The arguments begin with -f, gfm, -t, so index 3 is the format. The export does not check it
    // against a list of its own; judging it is left to the converter.
    EXPECT_EQ(lines(recorded("args"))[3], "no-such-format");
}

TEST_F(StandIn, AFailedConversionAnswersPandocErrorWithItsStandardErrorAndRemovesTheInput) {
    struct Case {
        const char* rule;
        const char* body;
        std::string expected;
    };
    // The message is the prefix plus the whole standard error, untrimmed, so the two spaces after
    // "two" stay. Each invalid byte gets its own replacement character: \377\376 becomes two of
    // them. The doubled backslashes leave the octal escapes for the shell's printf to turn into
    // bytes. Death by a signal is reported like any other failure.
    const Case cases[] = {
        {"non-zero exit with a message", "echo 'line one' >&2; printf 'two  ' >&2; exit 3",
         "Pandoc error: line one\ntwo  "},
        {"non-zero exit and silence", "exit 1", "Pandoc error: "},
        {"invalid UTF-8 becomes U+FFFD", "printf 'bad \\377\\376 end\\n' >&2; exit 64",
         "Pandoc error: bad \xEF\xBF\xBD\xEF\xBF\xBD end\n"},
        {"killed by a signal: no exit code", "echo dying >&2; kill -KILL $$",
         "Pandoc error: dying\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        install_converter(c.body);
        const auto answer = export_pandoc("text", "odt", dir_ + "/out.odt", dir_);
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error(), c.expected);
        EXPECT_TRUE(temp_inputs_left().empty());
    }
}

TEST_F(StandIn, AMissingConverterAnswersPandocFailedToRunWithGLibsMessage) {
    // No converter was installed, so the folder holds only "record" and starting the process
    // itself fails. That has a different prefix from a converter that ran and failed.
    const auto answer = export_pandoc("text", "rtf", dir_ + "/out.rtf", dir_);
    ASSERT_FALSE(answer.ok());
    EXPECT_TRUE(answer.error().starts_with("Pandoc failed to run: ")) << answer.error();
    EXPECT_NE(answer.error().find(converter()), std::string::npos) << answer.error();
    EXPECT_NE(answer.error().find("No such file or directory"), std::string::npos)
        << answer.error();
    EXPECT_TRUE(temp_inputs_left().empty());
}

TEST_F(StandIn, AnUnknownConverterFolderAnswersSidecarNotFound) {
    install_converter("exit 0");
    // The folder parameter is a Result: a plain string such as dir_ converts to a successful one,
    // and here a failed one is passed. Its error text is carried on behind the export's own
    // prefix.
    const auto answer = export_pandoc("text", "rtf", "out.rtf", fail("no link to read"));
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "Pandoc sidecar not found: no link to read");
    // The script writes "args" before anything else of note, so its absence shows that the
    // converter was never started.
    EXPECT_FALSE(fs::exists(record_dir() + "/args"));
    EXPECT_TRUE(temp_inputs_left().empty());
}

TEST_F(StandIn, AnOutPathWithANulByteIsRefusedInsteadOfBeingCutShort) {
    install_converter("exit 0");
    // The explicit length of 9 keeps the NUL and the five characters after it in the string;
    // without it the constructor would stop at "out". Program arguments are C strings, so the
    // converter would likewise have seen only "out" and written to the wrong file.
    const auto answer = export_pandoc("text", "docx", std::string("out\0.docx", 9), dir_);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "Pandoc failed to run: argument contained an unexpected NUL byte");
    EXPECT_FALSE(fs::exists(record_dir() + "/args"));
}

// The body copies its input to "${@: -2:1}", the argument before the last, which is the output
// path. Each output therefore shows which text its own run was given. Both runs write the same
// record files, so those are not looked at here.
TEST_F(StandIn, OverlappingExportsEachConvertTheirOwnText) {
    // Each run waits before reading its input, so both inputs exist at the same time.
    install_converter("sleep 0.3; cat \"$input\" > \"${@: -2:1}\"");
    std::string first_out = dir_ + "/first.txt";
    std::string second_out = dir_ + "/second.txt";
    // It starts as a failure, so the later check passes only if the thread really stored a
    // successful answer.
    Result<PandocExport> first = fail("not run");
    std::thread other([&] { first = export_pandoc("first text", "plain", first_out, dir_); });
    const auto second = export_pandoc("second text", "plain", second_out, dir_);
    // The other thread writes first without a lock, so it may be read only after the join.
    other.join();

    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(read_bytes(first_out), "first text");
    EXPECT_EQ(read_bytes(second_out), "second text");
    EXPECT_TRUE(temp_inputs_left().empty());
}

TEST_F(StandIn, ALinkPlantedUnderTheOldFixedNameIsNeitherFollowedNorRemoved) {
    install_converter("exit 0");
    const std::string victim = dir_ + "/victim.txt";
    write_bytes(victim, "precious");
    // This is the input's name without its unique part. Writing to it would go through the link
    // and overwrite the victim file. The name also matches the prefix temp_inputs_left looks for,
    // so the link is unlinked at the end to keep later tests from counting it.
    const std::string planted = PrivateTempFolder::folder() + "/veltrin-export.md";
    ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);

    const auto answer = export_pandoc("overwrite attempt", "docx", "out.docx", dir_);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(read_bytes(victim), "precious");
    // is_symlink looks at the link itself, so this also notices a link that was replaced by a
    // regular file.
    EXPECT_TRUE(fs::is_symlink(planted));
    EXPECT_NE(recorded("input-path"), planted);
    ::unlink(planted.c_str());
}

TEST(ExportPandocTempFolder, AnUnwritableTemporaryFolderAnswersTempFileErrorAndStartsNothing) {
    // The "threadsafe" style starts the program afresh for the child. A merely forked child would
    // inherit the temporary folder GLib had already stored, and the changed TMPDIR would have no
    // effect.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Parent and child both run the lines above the death test, so they need the same path, and
    // creating a folder that already exists must not be an error. A name made by mkdtemp would
    // differ between the two.
    const std::string folder = PrivateTempFolder::folder() + "/standin-for-unwritable";
    fs::create_directories(folder);
    // The script would create this file if it were started. Since the path is the same in both
    // processes, the parent can look for it after the child has ended.
    const std::string marker = folder + "/started";
    write_bytes(folder + "/pandoc", "#!/bin/sh\ntouch '" + marker + "'\n");
    fs::permissions(folder + "/pandoc", fs::perms::owner_all);
    // The child process re-runs this test on its own, so GLib reads the new TMPDIR there.
    EXPECT_EXIT(
        {
            ::setenv("TMPDIR", (folder + "/no-such-folder").c_str(), 1);
            const auto answer = export_pandoc("text", "docx", "out.docx", folder);
            std::fprintf(stderr, "%s\n", answer.ok() ? "ok" : answer.error().c_str());
            std::exit(answer.ok() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0),
        "^Temp file error: No such file or directory \\(os error 2\\)");
    EXPECT_FALSE(fs::exists(marker)) << "Pandoc must not be started";
}

// Collects the answers of one request.
class Inbox {
public:
    // The callback keeps a pointer to this Inbox, so the Inbox must live until the last reply has
    // come. The lock is released before the notification, so a woken waiter does not at once block
    // on the mutex again.
    ReplyFn reply() {
        return [this](Answer answer) {
            {
                std::lock_guard lock(mutex_);
                answers_.push_back(std::move(answer));
            }
            arrived_.notify_all();
        };
    }
    // Returns false when the time runs out. It waits for at least count answers, so a test that
    // wants exactly one checks the size afterwards.
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, kSafetyTimeout, [&] { return answers_.size() >= count; });
    }
    // Returns a copy made under the lock, so the caller can index it while a worker may still add
    // answers.
    std::vector<Answer> answers() {
        std::lock_guard lock(mutex_);
        return answers_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Answer> answers_;
};

// Polls, because the file is made by another process. The steady clock keeps the limit unaffected
// by changes to the system time.
bool wait_for_file(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + kSafetyTimeout;
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST_F(StandIn, OtherCommandsAreAnsweredWhileTheConverterRuns) {
    // The script creates "started" and then loops until "release" exists, so the test decides how
    // long the converter runs and does not depend on timing.
    const std::string started = record_dir() + "/started";
    const std::string release = record_dir() + "/release";
    install_converter("touch '" + started + "'; while [ ! -e '" + release +
                      "' ]; do sleep 0.02; done; exit 0");
    // The real table with its export row pointed at the stand-in.
    CommandTable table = command_table();
    // The existing row goes first, so the table holds a single "export_pandoc" and the lookup
    // cannot pick the one that uses the real converter.
    std::erase_if(table, [](const Command& command) { return command.name == "export_pandoc"; });
    table.push_back(export_pandoc_command([this] { return Result<std::string>(dir_); }));
    const std::string document = dir_ + "/doc.md";
    write_bytes(document, "# on disk\n");
    auto pool = std::make_unique<WorkerPool>(2);

    Inbox export_inbox;
    ASSERT_TRUE(route_command(
        table, "export_pandoc",
        {{"markdown", "x"}, {"format", "docx"}, {"outPath", "o.docx"}, {"documentPath", ""}},
        export_inbox.reply(), *pool));
    ASSERT_TRUE(wait_for_file(started));

    Inbox open_inbox;
    ASSERT_TRUE(route_command(table, "open_file", {{"path", document}}, open_inbox.reply(), *pool));
    // The answers are read without wait_for, so the reply must have been delivered before
    // route_command returned.
    ASSERT_EQ(open_inbox.answers().size(), 1u) << "answered at once, not queued";
    EXPECT_EQ(open_inbox.answers()[0].value, json("# on disk\n"));
    // "release" has not been written yet, so the script cannot have ended and an answer here could
    // not be a real result.
    EXPECT_TRUE(export_inbox.answers().empty()) << "the converter is still running";

    write_bytes(release, "");
    ASSERT_TRUE(export_inbox.wait_for(1));
    // The pool goes while export_inbox still exists, because the reply callbacks point into the
    // Inbox.
    pool.reset();
    const auto answers = export_inbox.answers();
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0].ok) << answers[0].error;
    EXPECT_EQ(answers[0].value,
              json({{"path", "o.docx"}, {"missingResources", 0}, {"leftOut", 0}}));
}

// The real Pandoc, through the link the build puts beside the executables.
class RealPandoc : public StandIn {};

// The shell parses the command, so callers must quote paths with spaces. Output is appended by
// length and may contain zero bytes. The exit status is dropped, so a command that cannot run
// shows up as empty output. The smart pointer closes the pipe with pclose, which also waits for
// the child.
std::string command_output(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
    return out;
}

TEST_F(RealPandoc, WordOpenDocumentAndRtfComeOutValidWithTheText) {
    const auto folder = executable_folder();
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(fs::exists(folder.value() + "/pandoc")) << "the build links Pandoc here";
    const std::string markdown =
        "# Quarterly plan\n\nThe *veltrinmarker* paragraph.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n";

    struct Case {
        const char* format;
        const char* member;  // the zip member holding the text; none for RTF
    };
    // A null member marks the format that is not a zip archive; its text is looked for in the file
    // itself.
    for (const Case c :
         {Case{"docx", "word/document.xml"}, Case{"odt", "content.xml"}, Case{"rtf", nullptr}}) {
        SCOPED_TRACE(c.format);
        const std::string out = dir_ + "/plan." + c.format;
        const auto answer = export_pandoc(markdown, c.format, out, folder);
        ASSERT_TRUE(answer.ok()) << answer.error();
        EXPECT_EQ(answer.value().path, out);
        if (c.member != nullptr) {
            // unzip -t unpacks every member and compares its checksum, so exit code 0 says more
            // than that the file merely starts like an archive.
            EXPECT_EQ(std::system(("unzip -tq '" + out + "' > /dev/null").c_str()), 0)
                << "a valid zip archive";
            const auto text = command_output("unzip -p '" + out + "' " + c.member);
            EXPECT_NE(text.find("veltrinmarker"), std::string::npos);
            EXPECT_NE(text.find("Quarterly plan"), std::string::npos);
        } else {
            const auto text = read_bytes(out);
            EXPECT_TRUE(text.starts_with("{\\rtf")) << text.substr(0, 40);
            EXPECT_NE(text.find("veltrinmarker"), std::string::npos);
        }
    }
    EXPECT_TRUE(temp_inputs_left().empty());
}

TEST_F(RealPandoc, ARelativeImageBesideTheDocumentIsInTheWordFileAndAMissingOneIsCounted) {
    // A 1x1 PNG.
    const std::string png(
        "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00"
        "\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53\xDE\x00\x00\x00\x0C\x49\x44\x41\x54\x78\x9C"
        "\x63\xF8\xCF\xC0\x00\x00\x03\x01\x01\x00\xC9\xFE\x92\xEF\x00\x00\x00\x00\x49\x45\x4E"
        "\x44\xAE\x42\x60\x82",
        69);
    fs::create_directory(dir_ + "/img");
    write_bytes(dir_ + "/img/dot.png", png);
    const std::string out = dir_ + "/with-image.docx";
    const auto answer = export_pandoc("![dot](img/dot.png)\n\n![gone](img/gone.png)\n", "docx", out,
                                      executable_folder(), dir_ + "/doc.md");
    ASSERT_TRUE(answer.ok()) << answer.error();
    // img/dot.png exists beside doc.md and img/gone.png does not. A count of 2 would mean that the
    // relative path was not resolved from the document's folder.
    EXPECT_EQ(answer.value().missing_resources, 1);
    // The quotes keep the shell from expanding the pattern, so unzip matches it against the
    // members. All matches are printed one after the other, so equality also means that the
    // archive holds exactly one media file.
    EXPECT_EQ(command_output("unzip -p '" + out + "' 'word/media/*'"), png);
}

TEST_F(RealPandoc, AnUnknownFormatComesBackAsPandocsOwnComplaint) {
    const auto answer =
        export_pandoc("text", "no-such-format", dir_ + "/out.x", executable_folder());
    ASSERT_FALSE(answer.ok());
    EXPECT_TRUE(answer.error().starts_with("Pandoc error: ")) << answer.error();
    EXPECT_NE(answer.error().find("no-such-format"), std::string::npos) << answer.error();
}

// What an exported file holds, every member of a zip archive unpacked; for RTF, whose images
// are hexadecimal, the text and the hexadecimal form of the bytes looked for are both there.
std::string exported_bytes(const std::string& out) {
    // For a file that is not a zip archive unzip prints nothing on standard output, and the raw
    // file is returned instead. A missing file gives an empty string, which callers must rule out
    // before they conclude that something is absent.
    const auto unpacked = command_output("unzip -p '" + out + "' 2>/dev/null");
    return unpacked.empty() ? read_bytes(out) : unpacked;
}

// The unsigned type matters: as a signed char a byte such as 0x89 would be negative and index
// outside the digits. Here it gives "89".
std::string hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// An empty string is found in any text, so callers must pass at least one byte for the answer to
// mean something.
bool holds(const std::string& exported, const std::string& bytes) {
    return exported.find(bytes) != std::string::npos ||
           exported.find(hex(bytes)) != std::string::npos;
}

// A 1x1 PNG.
const std::string kDotPng(
    "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00"
    "\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53\xDE\x00\x00\x00\x0C\x49\x44\x41\x54\x78\x9C"
    "\x63\xF8\xCF\xC0\x00\x00\x03\x01\x01\x00\xC9\xFE\x92\xEF\x00\x00\x00\x00\x49\x45\x4E"
    "\x44\xAE\x42\x60\x82",
    69);

// A document someone else wrote, naming the user's files as images: none of their bytes may
// reach the exported file, whatever the address's form; a real image beside it still does.
TEST_F(RealPandoc, AHostileDocumentsFilesNeverReachTheExportAndARealImageStill) {
    const std::string docs = dir_ + "/docs";
    fs::create_directories(docs + "/sub");
    write_bytes(docs + "/dot.png", kDotPng);
    const std::string secret = "private-veltrin-secret-4711\n";
    write_bytes(docs + "/secret.txt", secret);
    write_bytes(docs + "/fake.png", "also-private-4712 but named like an image\n");
    // The targets are relative to the folder of the link. One link leads to text and the other to
    // a real image, so the outcome has to depend on what the link reaches: link.png is in the
    // left-out list, good-link.png is not.
    ASSERT_EQ(::symlink("secret.txt", (docs + "/link.png").c_str()), 0);
    ASSERT_EQ(::symlink("dot.png", (docs + "/good-link.png").c_str()), 0);
    // A plain open for reading on a pipe without a writer blocks, so an export that simply opened
    // every address would hang here.
    ASSERT_EQ(::mkfifo((docs + "/pipe.png").c_str(), 0600), 0);
    const std::string passwd = read_bytes("/etc/passwd").substr(0, 24);
    // The trailing newline is removed so that the name is also recognised when it is followed by
    // something else in the export.
    std::string hostname = read_bytes("/etc/hostname");
    while (!hostname.empty() && hostname.back() == '\n') hostname.pop_back();
    // An empty prefix would be found in every export and make the check below meaningless.
    ASSERT_FALSE(passwd.empty());

    // The sixteen entries hold fifteen different addresses, and the reference image adds a
    // sixteenth. Addresses are told apart as written: "sub/../secret.txt" counts beside
    // "secret.txt", and "/etc/host%6Eame" beside "/etc/hostname", although each pair names one
    // file.
    const std::vector<std::string> left_out = {
        "../../../../../../../../etc/passwd",
        "/etc/hostname",
        "secret.txt",
        "sub/../secret.txt",
        "file:///etc/hostname",
        "file://localhost/etc/passwd",
        "/etc/host%6Eame",
        "fake.png",
        "link.png",
        "pipe.png",
        "/dev/zero",
        "/dev/tty",
        ".",
        "http://127.0.0.1:9/tracker.png",
        "//127.0.0.1/share/x.png",
        "</etc/hostname>",
    };
    std::string markdown = "# Report\n\n![dot](dot.png) and ![again](./good-link.png)\n\n";
    // Each description contains its address, which lets the test see below that the text of a
    // left-out image survives.
    for (const auto& address : left_out) markdown += "![alt " + address + "](" + address + ")\n\n";
    markdown +=
        "![by reference][p]\n\n[p]: /etc/passwd\n\n<img src=\"/etc/hostname\">\n\n"
        "![gone](missing.png)\n";

    for (const std::string format : {"docx", "odt", "rtf"}) {
        SCOPED_TRACE(format);
        const std::string out = dir_ + "/out." + format;
        const auto answer =
            export_pandoc(markdown, format, out, executable_folder(), docs + "/report.md");
        ASSERT_TRUE(answer.ok()) << answer.error();
        // Counted once per address: the angle-bracket form is "/etc/hostname" again, the
        // reference image's "/etc/passwd" is one more.
        EXPECT_EQ(answer.value().left_out, static_cast<int>(left_out.size()));
        // Only missing.png is counted here. An image that is refused goes into left_out and one
        // that does not exist goes into missing_resources, never into both.
        EXPECT_EQ(answer.value().missing_resources, 1);
        const auto exported = exported_bytes(out);
        ASSERT_FALSE(exported.empty());
        EXPECT_FALSE(holds(exported, secret)) << "secret.txt";
        EXPECT_FALSE(holds(exported, "also-private-4712")) << "fake.png";
        EXPECT_FALSE(holds(exported, passwd)) << "/etc/passwd";
        // A very short host name could turn up in the exported bytes by chance, so it is only
        // looked for from six characters on.
        if (hostname.size() >= 6) {
            EXPECT_FALSE(holds(exported, hostname)) << "/etc/hostname";
        }
        // Looks for 30 of the 69 bytes, starting at offset 33. In the RTF round this match also
        // shows that the search in hexadecimal form works, which the checks for absent bytes above
        // rely on.
        EXPECT_TRUE(holds(exported, kDotPng.substr(33, 30))) << "the PNG beside the document";
        EXPECT_TRUE(holds(exported, "alt secret.txt")) << "an image left out keeps its description";
    }
    EXPECT_TRUE(temp_inputs_left().empty());
}

// The export takes a file as an image exactly when the editor's view would show it: the same
// rule of the first bytes, whatever the name says.
TEST_F(RealPandoc, AFileIsExportedAsAnImageExactlyWhenItsFirstBytesMakeItOne) {
    const std::string docs = dir_ + "/docs";
    fs::create_directories(docs);
    struct Fixture {
        const char* name;
        std::string bytes;
    };
    // The explicit lengths 16, 24 and 12 keep the zero bytes in the strings. The literals are
    // split after \x1C and \x0C because a hexadecimal escape takes in every hexadecimal digit that
    // follows, and the "f" of "ftyp" is one.
    const std::vector<Fixture> fixtures = {
        {"dot.png", kDotPng},
        {"photo.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + "jpeg-marker-01"},
        {"anim.gif", "GIF89a gif-marker-02"},
        {"pic.webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16) + "webp-marker-03"},
        {"pic.avif", std::string("\0\0\0\x1C"
                                 "ftypavif\0\0\0\0mif1miaf",
                                 24) +
                         "avif-marker-04"},
        {"late.avif", std::string("\0\0\0\x1C"
                                  "ftypmif1\0\0\0\0miafavif",
                                  24) +
                          "avif-marker-05"},
        {"drawing.svg",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- svg-marker-06 -->\n<!DOCTYPE svg>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\"/>\n"},
        {"wave.webp", std::string("RIFF\x10\0\0\0WAVEfmt ", 16) + "wave-marker-07"},
        {"brand.avif", std::string("\0\0\0\x0C"
                                   "ftypavif",
                                   12) +
                           "avif-marker-08"},
        {"svgx.svg", "<svgx>svgx-marker-09</svgx>"},
        {"page.svg", "<html><svg>html-marker-10</svg></html>"},
        {"notes.png", "# notes-marker-11\n"},
        {"empty.gif", ""},
    };
    std::string markdown;
    for (const auto& f : fixtures) {
        write_bytes(docs + "/" + f.name, f.bytes);
        markdown += std::string("![") + f.name + "](" + f.name + ")\n\n";
    }
    const std::string out = dir_ + "/images.odt";
    const auto answer = export_pandoc(markdown, "odt", out, executable_folder(), docs + "/d.md");
    ASSERT_TRUE(answer.ok()) << answer.error();
    // The archive's members must be unpacked first, because a marker cannot be found in compressed
    // data.
    const auto exported = exported_bytes(out);
    int images = 0;
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.name);
        // The expectation comes from image_type_of itself, so the test ties the export to that
        // rule and not to a second list kept here. The fixed total of eight below still notices
        // when the rule's own answers change.
        const bool image = image_type_of(f.bytes).has_value();
        images += image ? 1 : 0;
        // The last 14 bytes identify a fixture: "photo.jpg" gives "jpeg-marker-01". The empty file
        // has no marker and is skipped, as an empty string would be found everywhere.
        const auto marker = f.bytes.size() > 14 ? f.bytes.substr(f.bytes.size() - 14) : f.bytes;
        if (!marker.empty()) {
            EXPECT_EQ(exported.find(marker) != std::string::npos, image);
        }
    }
    EXPECT_EQ(images, 8) << "the fixtures hold eight images";
    // Thirteen fixtures less eight images leave five, and the empty file is one of them: it
    // exists, so it counts as left out and not as missing.
    EXPECT_EQ(answer.value().left_out, static_cast<int>(fixtures.size()) - images);
}

// The command table's row takes the three arguments it names; the document's folder is an
// addition, and without it Pandoc runs where it did before.
TEST_F(RealPandoc, TheCommandTablesExportTakesMarkdownFormatAndOutPathAlone) {
    auto pool = std::make_unique<WorkerPool>(1);
    const std::string out = dir_ + "/three.docx";
    struct Case {
        const char* rule;
        json arguments;
    };
    // A null or empty document path must act just like one that is not given at all.
    const std::vector<Case> cases = {
        {"three arguments", {{"markdown", "# Three\n"}, {"format", "docx"}, {"outPath", out}}},
        {"a null document path",
         {{"markdown", "# Three\n"},
          {"format", "docx"},
          {"outPath", out},
          {"documentPath", nullptr}}},
        {"an empty document path",
         {{"markdown", "# Three\n"}, {"format", "docx"}, {"outPath", out}, {"documentPath", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        // The cases share one output path, so without the removal a file from the case before
        // would satisfy the existence check.
        fs::remove(out);
        Inbox inbox;
        ASSERT_TRUE(
            route_command(command_table(), "export_pandoc", c.arguments, inbox.reply(), *pool));
        ASSERT_TRUE(inbox.wait_for(1));
        const auto answers = inbox.answers();
        ASSERT_EQ(answers.size(), 1u);
        ASSERT_TRUE(answers[0].ok) << answers[0].error;
        EXPECT_EQ(answers[0].value["path"], json(out));
        EXPECT_TRUE(fs::exists(out));
    }
    // A value of the wrong type still gets a reply through the Inbox, and its error names the
    // argument at fault.
    Inbox wrong;
    ASSERT_TRUE(route_command(
        command_table(), "export_pandoc",
        {{"markdown", "x"}, {"format", "docx"}, {"outPath", out}, {"documentPath", 3}},
        wrong.reply(), *pool));
    ASSERT_TRUE(wrong.wait_for(1));
    ASSERT_FALSE(wrong.answers()[0].ok);
    EXPECT_NE(wrong.answers()[0].error.find("`documentPath`"), std::string::npos)
        << wrong.answers()[0].error;
}

// kill -9 during an export: the converter ends with the program, and the temporary input it
// left is removed at the next start; a running export's files and other names stay.
TEST_F(StandIn, AKilledExportTakesItsConverterAlongAndItsInputGoesAtTheNextStart) {
    const std::string pid_file = record_dir() + "/converter-pid";
    // $$ is the shell's process id, and exec replaces the shell with sleep under that same id. The
    // id in the file therefore belongs to the process that must end; without exec, sleep would be
    // a separate child of the shell.
    install_converter("echo $$ > '" + pid_file + "'; exec sleep 60");
    // The child plays the program that gets killed. Its export blocks while the converter sleeps,
    // and it leaves through _exit so that it can never go on to run the parent's tests or exit
    // handlers.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::thread worker([&] { (void)export_pandoc("# large\n", "docx", "o.docx", dir_); });
        worker.join();
        ::_exit(0);
    }
    ASSERT_TRUE(wait_for_file(pid_file));
    // The shell creates the file before echo has written to it, so its existence does not yet mean
    // that it holds the number. The pause gives the write time, since stoi throws on empty text.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const pid_t converter = std::stoi(read_bytes(pid_file));
    // Signal 0 is not delivered; kill only reports whether the process exists.
    ASSERT_EQ(::kill(converter, 0), 0) << "the converter runs";
    // SIGKILL cannot be caught, so no clean-up code of the child runs and its input file stays
    // behind.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const auto deadline = std::chrono::steady_clock::now() + kSafetyTimeout;
    // The converter is not this process's child and cannot be waited for. Its id also stays valid
    // until whichever process adopted it has collected it, so the test polls instead of checking
    // once.
    while (::kill(converter, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(::kill(converter, 0), 0) << "the converter ended with the program";

    const auto left = temp_inputs_left();
    // The count of one also relies on earlier tests having removed everything they created under
    // the prefix.
    ASSERT_EQ(left.size(), 1u) << "the killed export's input is still there";
    // A running export's input, an empty one left by a killed export, and another name.
    const std::string running = PrivateTempFolder::folder() + "/veltrin-export-RUNNNG.md";
    write_bytes(running, "held");
    const int held = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
    // The lock marks the file as in use. It belongs to this open file and not to the process, so
    // remove_stale_exports meets a conflict when it opens the file itself, even though it runs in
    // the same process. The descriptor may be closed only after the checks, because closing it
    // releases the lock.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const std::string empty = PrivateTempFolder::folder() + "/veltrin-export-EMPTY1.json";
    write_bytes(empty, "");
    // This name has the prefix but a different ending, so the clean-up must not go by the prefix
    // alone.
    const std::string other = PrivateTempFolder::folder() + "/veltrin-export-notes.txt";
    write_bytes(other, "mine");

    remove_stale_exports();
    EXPECT_FALSE(fs::exists(PrivateTempFolder::folder() + "/" + left[0]));
    EXPECT_FALSE(fs::exists(empty));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(other));
    ::close(held);
    // Both names begin with the prefix temp_inputs_left looks for and would be counted as
    // leftovers by a test that runs later.
    for (const auto& path : {running, other}) fs::remove(path);
}

}  // namespace
}  // namespace veltrin
