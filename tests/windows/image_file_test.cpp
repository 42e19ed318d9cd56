// The document's images on Windows: the address the page loads them from, read back into a
// path, and the file read only when it is an image.

#include "native/files/image_file.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include "native/platform_win/image_request.hpp"
#include "tests/windows/win_temp.hpp"

namespace veltrin {
namespace {

using test::TempFolder;
using test::write_bytes;

// The path is what follows the slash after the host, percent-decoded, without query and fragment:
// `%20` becomes a space and `%C3%A9` the two bytes C3 A9. With three slashes after the host, two
// remain and form a network path. An encoded NUL, a cut-off escape, an empty path and a host that
// merely begins with the expected one all give no path.
TEST(WindowsImageAddress, NamesTheFileItsPathSpells) {
    const struct {
        const char* uri;
        std::optional<std::string> path;
    } cases[] = {
        {"https://veltrin-image.invalid/C:/notes/pic.png", "C:/notes/pic.png"},
        {"https://veltrin-image.invalid/C:/my%20notes/caf%C3%A9.png?x=1#top",
         "C:/my notes/caf\xC3\xA9.png"},
        {"https://veltrin-image.invalid///server/share/a.png", "//server/share/a.png"},
        {"https://veltrin-image.invalid/C:/a%00.png", std::nullopt},
        {"https://veltrin-image.invalid/C:/a%2.png", std::nullopt},
        {"https://veltrin-image.invalid/C:/a%", std::nullopt},
        {"https://veltrin-image.invalid/", std::nullopt},
        {"https://veltrin.invalid/C:/notes/pic.png", std::nullopt},
        {"https://veltrin-image.invalid.example.com/C:/x.png", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::image_request_path(c.uri), c.path) << c.uri;
    }
}

TEST(WindowsImageFile, OnlyAnImageByItsContentIsRead) {
    TempFolder folder;
    // The eight signature bytes of a PNG followed by filler, 5008 bytes in all. No decoder would
    // accept the rest, so the file passes on its leading bytes alone.
    const std::string png = "\x89PNG\r\n\x1A\n" + std::string(5000, 'x');
    write_bytes(folder / "pic.png", png);
    // The same extension over plain text shows that the name does not decide.
    write_bytes(folder / "notes.png", "not an image at all\n");

    const auto image = read_image_file(folder / "pic.png");
    ASSERT_TRUE(image.ok()) << image.error();
    EXPECT_EQ(image.value().content_type, "image/png");
    EXPECT_EQ(image.value().bytes, png);
    // The forward-slash form the page's addresses give reads the same file.
    std::string forward = folder / "pic.png";
    for (auto& c : forward) c = c == '\\' ? '/' : c;
    EXPECT_TRUE(read_image_file(forward).ok()) << forward;

    // Each refusal has a cause of its own, while the prefix repeats the path exactly as it was
    // sent. The relative name is refused for its form, even though a pic.png exists in the test
    // folder.
    const struct {
        std::string path;
        std::string cause;
    } refused[] = {
        {folder / "notes.png", "not an image"},
        {folder.path(), "not a regular file"},
        {"pic.png", "not an absolute path"},
        {folder / "missing.png", test::os_text(ERROR_FILE_NOT_FOUND)},
    };
    for (const auto& r : refused) {
        const auto result = read_image_file(r.path);
        ASSERT_FALSE(result.ok()) << r.path;
        EXPECT_EQ(result.error(), "Cannot show " + r.path + ": " + r.cause);
    }
}

}  // namespace
}  // namespace veltrin
