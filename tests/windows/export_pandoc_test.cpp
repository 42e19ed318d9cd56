#include "native/export/export_pandoc.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include "native/export/command_line_win.hpp"
#include "tests/windows/win_temp.hpp"

namespace veltrin {
namespace {

using test::os_text;
using test::TempFolder;

// CommandLineToArgvW returns the pointer array and the strings as one block, so the texts are
// copied into the vector before the single LocalFree.
std::vector<std::wstring> split_again(const std::wstring& line) {
    int count = 0;
    LPWSTR* parts = ::CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> out(parts, parts + count);
    ::LocalFree(parts);
    return out;
}

TEST(WindowsCommandLine, EveryArgumentComesBackExactlyFromCommandLineToArgvW) {
    // Backslashes are plain text to the parser except in a run before a quote, so one at the end
    // of a quoted argument must be doubled or it would escape the closing quote. The empty
    // argument needs a pair of quotes to be seen at all.
    const std::vector<std::wstring> hostile = {
        L"-f",
        L"",
        L"plain",
        L"with space",
        L"tab\there",
        L"quote\"inside",
        L"\"quoted\"",
        L"trailing backslash\\",
        L"C:\\Users\\Ana Lopes\\",
        L"\\\\server\\share\\a b\\",
        L"back\\\\\"slashes",
        L"\\\"",
        L"\\",
        L"new\nline",
        L"caf\u00e9 \u6587\u66f8 \U0001F600.docx",
    };
    const std::wstring program = L"C:\\Program Files\\veltrin\\pandoc.exe";
    const auto parts = split_again(win::build_command_line(program, hostile));
    // Fatal on a mismatch, because the loop below indexes parts by the size of hostile.
    ASSERT_EQ(parts.size(), hostile.size() + 1);
    EXPECT_EQ(parts[0], program);
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        EXPECT_EQ(parts[i + 1], hostile[i]) << "argument " << i;
    }
}

class WindowsExport : public testing::Test {
protected:
    void SetUp() override {
        const auto here = executable_folder();
        ASSERT_TRUE(here) << here.error();
        ASSERT_TRUE(::CopyFileW(win::to_wide(here.value() + "\\fake-pandoc.exe").c_str(),
                                win::to_wide(tools_ / "pandoc.exe").c_str(), FALSE));
    }
    TempFolder tools_;
    TempFolder work_;
};

TEST_F(WindowsExport, PandocGetsTheEightArgumentsAndItsErrorOutputComesBack) {
    const std::string out_path = work_ / "Ana \"Q\" L\\o\u0301pes\\ out.docx";
    const auto exported =
        export_pandoc("# Hi\n", "docx", out_path, tools_.path(), work_ / "doc.md");
    ASSERT_FALSE(exported);
    const std::string& error = exported.error();
    ASSERT_TRUE(error.starts_with("Pandoc error: [-f]\n[gfm]\n[-t]\n[docx]\n[-s]\n[-o]\n[" +
                                  out_path + "]\n["))
        << error;
    // The input is a private temporary file, removed once Pandoc has ended.
    const auto input = error.substr(error.rfind('[') + 1, error.rfind(']') - error.rfind('[') - 1);
    EXPECT_NE(input.find("veltrin-export-"), std::string::npos) << input;
    EXPECT_TRUE(input.ends_with(".md"));
    EXPECT_FALSE(test::exists(input));
}

TEST_F(WindowsExport, WithoutPandocBesideTheProgramTheStartFails) {
    TempFolder empty;
    EXPECT_EQ(export_pandoc("x", "docx", work_ / "a.docx", empty.path()).error(),
              "Pandoc failed to run: " + os_text(ERROR_FILE_NOT_FOUND));
    // The folder is passed as a Result, so a failure to find it is reported by the export itself,
    // with a prefix that differs from that of a failed start.
    EXPECT_EQ(export_pandoc("x", "docx", work_ / "a.docx", Result<std::string>(fail("no folder")))
                  .error(),
              "Pandoc sidecar not found: no folder");
}

}  // namespace
}  // namespace veltrin
