#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "native/export/export_pandoc.hpp"
#include "native/export/image_filter.hpp"
#include "native/files/file_descriptor.hpp"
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
constexpr std::string_view kTempPrefix = "veltrin-export-";
constexpr const char* kTempInputTemplate = "veltrin-export-XXXXXX.md";
constexpr const char* kTempTreeTemplate = "veltrin-export-XXXXXX.json";
// The descriptor the image filter reaches Pandoc on.
constexpr int kFilterDescriptor = 3;
// How many random names an unnamed temporary file is tried under.
constexpr int kNameAttempts = 100;

// A temporary file of this export's own, locked (flock) while it exists, so that a later start
// tells a file of a running export from one a killed instance left; removed when the export
// ends, whatever its outcome.
class TempFile {
public:
    TempFile(std::string path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    TempFile(TempFile&&) = default;
    TempFile& operator=(TempFile&&) = delete;
    ~TempFile() {
        if (fd_.valid()) ::unlink(path_.c_str());
    }
    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] int fd() const { return fd_.get(); }

private:
    std::string path_;
    UniqueFd fd_;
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

// `name_template` with its "XXXXXX" replaced by random letters and digits.
std::string random_name(std::string_view name_template) {
    static constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name(name_template);
    const auto at = name.find("XXXXXX");
    for (std::size_t i = at; i < at + 6; ++i) {
        name[i] = kLetters[static_cast<std::size_t>(
            g_random_int_range(0, static_cast<gint32>(kLetters.size())))];
    }
    return name;
}

// Creates a new file of this export's own in the user's temporary folder (TMPDIR is
// honoured) from `name_template`, exclusively, mode 0600, never through a link, locked. It is
// made unnamed (O_TMPFILE), locked, and only then given its name, so a later start never sees
// it unlocked while its export runs; where the file system cannot make unnamed files it is
// made under its name and locked at once.
Result<TempFile> create_temp_file(const char* name_template) {
    const std::string folder = g_get_tmp_dir();
    UniqueFd unnamed(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (unnamed.valid()) {
        if (::flock(unnamed.get(), LOCK_EX) != 0) {
            return fail("Temp file error: " + system_error_text(errno));
        }
        const std::string self = "/proc/self/fd/" + std::to_string(unnamed.get());
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            std::string path = folder + "/" + random_name(name_template);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                return TempFile(std::move(path), std::move(unnamed));
            }
            if (errno != EEXIST) break;
        }
    }
    GCharPtr name(g_build_filename(folder.c_str(), name_template, nullptr));
    std::string path(name.get());
    UniqueFd fd(g_mkstemp_full(path.data(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) return fail("Temp file error: " + system_error_text(errno));
    if (::flock(fd.get(), LOCK_EX) != 0) {
        const int cause = errno;
        ::unlink(path.c_str());
        return fail("Temp file error: " + system_error_text(cause));
    }
    return TempFile(std::move(path), std::move(fd));
}

// A new temporary file holding the Markdown; on failure nothing is left behind.
Result<TempFile> write_temp_input(const std::string& markdown) {
    auto file = create_temp_file(kTempInputTemplate);
    if (!file) return fail(file.error());
    if (const auto cause = write_all(file.value().fd(), markdown); !cause.empty()) {
        return fail("Temp file error: " + cause);
    }
    return std::move(file).value();
}

// The image filter as an anonymous file in memory, for Pandoc to read as /dev/fd/3.
Result<UniqueFd> image_filter_file() {
    UniqueFd fd(::memfd_create("veltrin-image-filter", MFD_CLOEXEC));
    if (!fd.valid()) return fail("Pandoc failed to run: " + system_error_text(errno));
    if (const auto cause = write_all(fd.get(), image_filter_source()); !cause.empty()) {
        return fail("Pandoc failed to run: " + cause);
    }
    if (::lseek(fd.get(), 0, SEEK_SET) != 0) {
        return fail("Pandoc failed to run: " + system_error_text(errno));
    }
    return fd;
}

// Runs in the converter's process before it starts Pandoc: it is killed when the thread that
// started it ends, so it never outlives this program (the workers live as long as it does).
// When this program ended already before that was in place, it ends at once.
void end_with_parent(gpointer parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != static_cast<pid_t>(GPOINTER_TO_INT(parent))) ::_exit(127);
}

std::string bytes_text(const GBytesPtr& bytes) {
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return std::string(data != nullptr ? data : "", size);
}

// What the converter is given besides its arguments.
struct Launch {
    std::string working_folder;  // empty: this process's
    UniqueFd filter;             // when valid, the image filter, as descriptor 3
    std::string document_folder;
};

// Runs the converter with pipes for its three streams, reads both outputs to the end and
// waits for it. Success is an exit status of 0, answering its standard error (warnings);
// anything else fails with its standard error.
Result<std::string> run_converter(const std::vector<std::string>& arguments, Launch launch) {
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
    if (!launch.working_folder.empty())
        g_subprocess_launcher_set_cwd(launcher.get(), launch.working_folder.c_str());
    if (launch.filter.valid()) {
        g_subprocess_launcher_take_fd(launcher.get(), launch.filter.release(), kFilterDescriptor);
        g_subprocess_launcher_setenv(launcher.get(), "VELTRIN_DOCUMENT_FOLDER",
                                     launch.document_folder.c_str(), TRUE);
    }
    g_subprocess_launcher_set_child_setup(launcher.get(), end_with_parent,
                                          GINT_TO_POINTER(::getpid()), nullptr);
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

    if (!converter_folder) return fail("Pandoc sidecar not found: " + converter_folder.error());
    GCharPtr converter(g_build_filename(converter_folder.value().c_str(), kConverterName, nullptr));
    const auto folder = document_folder(document_path);

    // Only "![" starts an image in GitHub-Flavored Markdown; without one the text is converted
    // as it is.
    if (markdown.find("![") == std::string::npos) {
        auto ran = run_converter({converter.get(), "-f", "gfm", "-t", format, "-s", "-o", out_path,
                                  input.value().path()},
                                 Launch{folder, {}, {}});
        if (!ran) return fail(ran.error());
        return PandocExport{out_path, count_missing_resources(ran.value()), 0};
    }

    // Pandoc reads the document in its sandbox, where it may read no file but its input,
    // through the image filter; the document as read, in which every image is a checked image
    // file, is then converted.
    auto tree = create_temp_file(kTempTreeTemplate);
    if (!tree) return fail(tree.error());
    auto filter = image_filter_file();
    if (!filter) return fail(filter.error());
    const std::string filter_argument = "--lua-filter=/dev/fd/" + std::to_string(kFilterDescriptor);
    auto read = run_converter({converter.get(), "--sandbox", filter_argument, "-f", "gfm", "-t",
                               "json", "-o", tree.value().path(), input.value().path()},
                              Launch{folder, std::move(filter).value(), folder});
    if (!read) return fail(read.error());
    auto ran = run_converter(
        {converter.get(), "-f", "json", "-t", format, "-s", "-o", out_path, tree.value().path()},
        Launch{folder, {}, {}});
    if (!ran) return fail(ran.error());
    const auto reported = count_reported_images(read.value());
    return PandocExport{out_path, reported.not_found + count_missing_resources(ran.value()),
                        reported.left_out};
}

void remove_stale_exports() {
    const std::string folder = g_get_tmp_dir();
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
    if (!listing) return;
    const uid_t me = ::getuid();
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name(entry->d_name);
        if (!name.starts_with(kTempPrefix) || !(name.ends_with(".md") || name.ends_with(".json")))
            continue;
        const std::string path = folder + "/" + std::string(name);
        const UniqueFd fd(
            ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat st {};
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me) {
            continue;
        }
        // Held: an export of a running instance.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        // Still the file that was checked: removed while the lock is held.
        struct stat named {};
        if (::lstat(path.c_str(), &named) == 0 && named.st_dev == st.st_dev &&
            named.st_ino == st.st_ino) {
            ::unlink(path.c_str());
        }
    }
}

}  // namespace veltrin
