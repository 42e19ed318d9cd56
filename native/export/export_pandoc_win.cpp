// export_pandoc in its Windows form: the file pandoc.exe beside the executable, started
// without a console window with a command line quoted for CommandLineToArgvW, both outputs
// read to the end, and the private temporary input removed afterwards.

#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "native/export/command_line_win.hpp"
#include "native/export/export_pandoc.hpp"
#include "native/files/path_rules.hpp"
#include "native/files/system_error.hpp"
#include "native/files/wide_win.hpp"
#include "native/utf8.hpp"

namespace veltrin {
namespace {

using win::UniqueHandle;

constexpr std::string_view kWriteZero = "failed to write whole buffer";
constexpr std::string_view kNulInArgument = "argument contained an unexpected NUL byte";
constexpr const char* kConverterName = "pandoc.exe";
constexpr int kTempAttempts = 100;

std::string last_error_text() { return system_error_text(::GetLastError()); }

class RemoveOnExit {
public:
    explicit RemoveOnExit(std::wstring path) : path_(std::move(path)) {}
    RemoveOnExit(const RemoveOnExit&) = delete;
    RemoveOnExit& operator=(const RemoveOnExit&) = delete;
    ~RemoveOnExit() { ::DeleteFileW(path_.c_str()); }

private:
    std::wstring path_;
};

std::wstring temp_folder() {
    wchar_t buffer[MAX_PATH + 2] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 2, buffer);
    return std::wstring(buffer, length);
}

std::wstring unique_suffix() {
    static std::atomic<unsigned> counter{0};
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    unsigned long long bits =
        static_cast<unsigned long long>(now.QuadPart) * 0x9E3779B97F4A7C15ull ^
        (static_cast<unsigned long long>(::GetCurrentProcessId()) << 20) ^ counter.fetch_add(1);
    constexpr std::wstring_view kAlphabet = L"abcdefghijklmnopqrstuvwxyz0123456789";
    std::wstring suffix;
    for (int i = 0; i < 6; ++i) {
        suffix.push_back(kAlphabet[bits % kAlphabet.size()]);
        bits /= kAlphabet.size();
    }
    return suffix;
}

// A new file of this export's own in the user's temporary folder, created exclusively, with
// the Markdown in it. Its path; on failure nothing is left behind.
Result<std::wstring> write_temp_input(const std::string& markdown) {
    const std::wstring folder = temp_folder();
    if (folder.empty()) return fail("Temp file error: " + last_error_text());
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        std::wstring path = folder + L"veltrin-export-" + unique_suffix() + L".md";
        UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr));
        if (!file.valid()) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            return fail("Temp file error: " + system_error_text(error));
        }
        std::string_view rest = markdown;
        std::string cause;
        while (!rest.empty() && cause.empty()) {
            DWORD written = 0;
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1u << 30));
            if (!::WriteFile(file.get(), rest.data(), chunk, &written, nullptr)) {
                cause = last_error_text();
            } else if (written == 0) {
                cause = kWriteZero;
            } else {
                rest.remove_prefix(written);
            }
        }
        if (!file.close() && cause.empty()) cause = last_error_text();
        if (!cause.empty()) {
            ::DeleteFileW(path.c_str());
            return fail("Temp file error: " + cause);
        }
        return path;
    }
    return fail("Temp file error: " + system_error_text(ERROR_FILE_EXISTS));
}

// Reads a pipe to its end.
std::string read_all(HANDLE pipe) {
    std::string bytes;
    char chunk[16 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) || got == 0) break;
        bytes.append(chunk, got);
    }
    return bytes;
}

struct Pipe {
    UniqueHandle read;
    UniqueHandle write;
};

// A pipe whose end `child_end` (the read end when true) the child inherits.
Result<Pipe> make_pipe(bool child_reads) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!::CreatePipe(&read, &write, &inherit, 0)) return fail(last_error_text());
    Pipe pipe{UniqueHandle(read), UniqueHandle(write)};
    // Our own end stays in this process.
    ::SetHandleInformation(child_reads ? write : read, HANDLE_FLAG_INHERIT, 0);
    return pipe;
}

// Runs the converter with pipes for its three streams, inheriting only those, without a
// console window, in `working_folder` (empty: this process's). Success is an exit code of 0,
// answering its standard error (warnings); anything else fails with its standard error.
Result<std::string> run_converter(const std::wstring& program,
                                  const std::vector<std::string>& arguments,
                                  const std::wstring& working_folder) {
    std::vector<std::wstring> wide;
    for (const auto& argument : arguments) {
        if (argument.find('\0') != std::string::npos) {
            return fail("Pandoc failed to run: " + std::string(kNulInArgument));
        }
        wide.push_back(win::to_wide(argument));
    }
    std::wstring line = win::build_command_line(program, wide);

    auto input = make_pipe(true);
    auto output = make_pipe(false);
    auto errors = make_pipe(false);
    if (!input || !output || !errors) {
        return fail("Pandoc failed to run: " + (!input    ? input.error()
                                                : !output ? output.error()
                                                          : errors.error()));
    }
    auto in = std::move(input).value();
    auto out = std::move(output).value();
    auto err = std::move(errors).value();

    // Only these three handles reach the child, so a second export running at the same time
    // never holds this one's pipes open.
    HANDLE inherited[3] = {in.read.get(), out.write.get(), err.write.get()};
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size) ||
        !::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                     sizeof inherited, nullptr, nullptr)) {
        return fail("Pandoc failed to run: " + last_error_text());
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in.read.get();
    startup.StartupInfo.hStdOutput = out.write.get();
    startup.StartupInfo.hStdError = err.write.get();
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessW(
        program.c_str(), line.data(), nullptr, nullptr, TRUE,
        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, nullptr,
        working_folder.empty() ? nullptr : working_folder.c_str(), &startup.StartupInfo, &process);
    const DWORD start_error = ::GetLastError();
    ::DeleteProcThreadAttributeList(attributes);
    if (!started) return fail("Pandoc failed to run: " + system_error_text(start_error));
    const UniqueHandle child(process.hProcess);
    const UniqueHandle thread(process.hThread);

    // The child holds its own copies now; closing ours lets the reads end with the child.
    in.read.reset();
    in.write.reset();  // nothing is written to its standard input
    out.write.reset();
    err.write.reset();
    std::string standard_output;
    std::thread reader([&] { standard_output = read_all(out.read.get()); });
    std::string standard_error = to_utf8_lossy(read_all(err.read.get()));
    reader.join();
    ::WaitForSingleObject(child.get(), INFINITE);
    DWORD code = 1;
    if (::GetExitCodeProcess(child.get(), &code) && code == 0) return standard_error;
    return fail("Pandoc error: " + standard_error);
}

// The folder Pandoc runs in for the document at `document_path`: its parent folder when that
// is a folder; otherwise empty (this process's own).
std::wstring document_folder(const std::string& document_path) {
    if (document_path.empty() || document_path.find('\0') != std::string::npos) return {};
    const auto folder = parent_path(document_path);
    if (!folder || folder->empty()) return {};
    std::wstring wide = win::to_wide(*folder);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return {};
    }
    return wide;
}

}  // namespace

Result<std::string> executable_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return fail(last_error_text());
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto folder = parent_path(win::from_wide(path));
    if (!folder) return fail("the executable's path has no folder");
    return *folder;
}

// A Windows export's input holds no lock that would tell a running export's from a stale one,
// so none is removed.
void remove_stale_exports() {}

Result<PandocExport> export_pandoc(const std::string& markdown, const std::string& format,
                                   const std::string& out_path,
                                   const Result<std::string>& converter_folder,
                                   const std::string& document_path) {
    auto input = write_temp_input(markdown);
    if (!input) return fail(input.error());
    const RemoveOnExit remove_input(input.value());

    if (!converter_folder) return fail("Pandoc sidecar not found: " + converter_folder.error());
    const std::string converter = join_path(converter_folder.value(), kConverterName);

    auto ran = run_converter(
        win::to_wide(converter),
        {"-f", "gfm", "-t", format, "-s", "-o", out_path, win::from_wide(input.value())},
        document_folder(document_path));
    if (!ran) return fail(ran.error());
    return PandocExport{out_path, count_missing_resources(ran.value())};
}

}  // namespace veltrin
