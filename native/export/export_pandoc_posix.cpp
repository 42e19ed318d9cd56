#include <fcntl.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "native/export/export_pandoc.hpp"
#include "native/files/path_rules.hpp"
#include "native/files/system_error.hpp"
#include "native/platform/gobject_ptr.hpp"
#include "native/utf8.hpp"

namespace veltrin {
namespace {

using platform::GBytesPtr;
using platform::GCharPtr;
using platform::GErrorOut;
using platform::GObjectPtr;

constexpr std::string_view kWriteZero = "failed to write whole buffer";
constexpr std::string_view kNulInArgument = "argument contained an unexpected NUL byte";
constexpr const char* kConverterName = "pandoc";
// Unique per export: overlapping exports never share an input, and no name is left for
// another user of a shared temporary folder to plant a link under.
constexpr const char* kTempInputTemplate = "veltrin-export-XXXXXX.md";

// Removes the temporary input when the export ends, whatever its outcome.
class RemoveOnExit {
public:
    explicit RemoveOnExit(std::string path) : path_(std::move(path)) {}
    RemoveOnExit(const RemoveOnExit&) = delete;
    RemoveOnExit& operator=(const RemoveOnExit&) = delete;
    ~RemoveOnExit() { ::unlink(path_.c_str()); }

private:
    std::string path_;
};

// Writes all of `bytes`, repeating interrupted writes; the cause of a failure, or "".
std::string write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_error_text(errno);
        }
        if (n == 0) return std::string(kWriteZero);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Creates a new file of this export's own in the user's temporary folder (TMPDIR is
// honoured), exclusively, mode 0600, never through a link, and writes the Markdown to it.
// Answers its path; on failure nothing is left behind.
Result<std::string> write_temp_input(const std::string& markdown) {
    GCharPtr name(g_build_filename(g_get_tmp_dir(), kTempInputTemplate, nullptr));
    std::string path(name.get());
    const int fd = g_mkstemp_full(path.data(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail("Temp file error: " + system_error_text(errno));

    std::string cause = write_all(fd, markdown);
    if (::close(fd) != 0 && cause.empty() && errno != EINTR) cause = system_error_text(errno);
    if (!cause.empty()) {
        ::unlink(path.c_str());
        return fail("Temp file error: " + cause);
    }
    return path;
}

std::string bytes_text(const GBytesPtr& bytes) {
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return std::string(data != nullptr ? data : "", size);
}

// Runs the converter in `working_folder` (empty: this process's) with pipes for its three
// streams, reads both outputs to the end and waits for it. Success is an exit status of 0,
// answering its standard error (warnings); anything else fails with its standard error.
Result<std::string> run_converter(const std::vector<std::string>& arguments,
                                  const std::string& working_folder) {
    std::vector<const char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments) {
        // A NUL would silently cut the argument short, e.g. write to another file.
        if (argument.find('\0') != std::string::npos) {
            return fail("Pandoc failed to run: " + std::string(kNulInArgument));
        }
        argv.push_back(argument.c_str());
    }
    argv.push_back(nullptr);

    GObjectPtr<GSubprocessLauncher> launcher(
        g_subprocess_launcher_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE |
                                                                G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                                G_SUBPROCESS_FLAGS_STDERR_PIPE)));
    if (!working_folder.empty())
        g_subprocess_launcher_set_cwd(launcher.get(), working_folder.c_str());
    GErrorOut start_error;
    GObjectPtr<GSubprocess> child(
        g_subprocess_launcher_spawnv(launcher.get(), argv.data(), start_error.out()));
    if (!child) return fail("Pandoc failed to run: " + std::string(start_error.message()));

    // Nothing is written to standard input before it is closed; standard output is read
    // and dropped.
    const GBytesPtr no_input(g_bytes_new(nullptr, 0));
    GBytes* out = nullptr;
    GBytes* err = nullptr;
    GErrorOut read_error;
    const bool read_all = g_subprocess_communicate(child.get(), no_input.get(), nullptr, &out, &err,
                                                   read_error.out());
    GBytesPtr out_bytes(out);
    GBytesPtr err_bytes(err);
    // A failed read is not reported: the exit status decides, so wait for it.
    if (!read_all) g_subprocess_wait(child.get(), nullptr, nullptr);

    auto standard_error = to_utf8_lossy(bytes_text(err_bytes));
    if (g_subprocess_get_if_exited(child.get()) && g_subprocess_get_exit_status(child.get()) == 0) {
        return standard_error;
    }
    return fail("Pandoc error: " + standard_error);
}

// The folder Pandoc runs in for the document at `document_path`: its parent folder when
// that is a folder; otherwise empty (this process's own).
std::string document_folder(const std::string& document_path) {
    if (document_path.empty()) return {};
    const auto folder = parent_path(document_path);
    if (!folder || folder->empty() || !g_file_test(folder->c_str(), G_FILE_TEST_IS_DIR)) return {};
    return *folder;
}

}  // namespace

Result<std::string> executable_folder() {
    GErrorOut error;
    GCharPtr target(g_file_read_link("/proc/self/exe", error.out()));
    if (!target) return fail(std::string(error.message()));
    GCharPtr folder(g_path_get_dirname(target.get()));
    return std::string(folder.get());
}

Result<PandocExport> export_pandoc(const std::string& markdown, const std::string& format,
                                   const std::string& out_path,
                                   const Result<std::string>& converter_folder,
                                   const std::string& document_path) {
    auto input = write_temp_input(markdown);
    if (!input) return fail(input.error());
    const RemoveOnExit remove_input(input.value());

    if (!converter_folder) return fail("Pandoc sidecar not found: " + converter_folder.error());
    GCharPtr converter(g_build_filename(converter_folder.value().c_str(), kConverterName, nullptr));

    auto ran = run_converter(
        {converter.get(), "-f", "gfm", "-t", format, "-s", "-o", out_path, input.value()},
        document_folder(document_path));
    if (!ran) return fail(ran.error());
    return PandocExport{out_path, count_missing_resources(ran.value())};
}

}  // namespace veltrin
