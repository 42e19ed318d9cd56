#include "native/files/image_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/native/temp_tree.hpp"

namespace veltrin {
namespace {

using namespace testing_support;
using namespace std::string_literals;

class ImageFileTest : public TempFolderTest {};

TEST(ImageTypeOf, TellsImagesByTheirFirstBytesOnly) {
    struct Case {
        std::string head;
        std::optional<std::string_view> type;
    };
    const Case cases[] = {
        {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, "image/png"},
        {"\xFF\xD8\xFF\xE0\0\x10JFIF"s, "image/jpeg"},
        {"GIF89a\x01\0\x01\0", "image/gif"},
        {"GIF87a\x01\0\x01\0", "image/gif"},
        {"RIFF\x24\0\0\0WEBPVP8 "s, "image/webp"},
        {"\0\0\0\x1C"
         "ftypavif\0\0\0\0mif1miaf"s,
         "image/avif"},
        {"\0\0\0\x20"
         "ftypmif1\0\0\0\0mif1avifmiaf"s,
         "image/avif"},
        {"\0\0\0\x18"
         "ftypmp42\0\0\0\0isommp42"s,
         std::nullopt},  // a video
        {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- drawn -->\n<!DOCTYPE svg>\n<svg>",
         "image/svg+xml"},
        {"<svgx>", std::nullopt},
        {"<html><svg></svg></html>", std::nullopt},
        {"<?xml version=\"1.0\"", std::nullopt},
        {"# Notes\n\n![](pic.png)\n", std::nullopt},
        {"%PDF-1.7", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(image_type_of(c.head), c.type) << c.head;
    }
}

// A PNG of 3 by 2 pixels: signature, IHDR, PLTE, IDAT, IEND.
const std::string kPng =
    "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x03\0\0\0\x02\x01\x03\0\0\0\xA7\xBA\xF4Y"
    "\0\0\0\x03PLTE\xFF\0\0\x19\xE2\t7\0\0\0\x0CIDAT\x08\xD7\x63``\x60\0\0\0\x04\0\x01"
    "'4'\n\0\0\0\0IEND\xAE\x42\x60\x82"s;

TEST_F(ImageFileTest, ReadsAnImageAndRefusesWhatIsNoImage) {
    write_file(at("pic.data"), kPng);  // the name says nothing
    write_file(at("notes.png"), "# not an image\n");
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);

    const auto image = open_image_file(at("pic.data"));
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image.value().content_type, "image/png");
    EXPECT_EQ(read_image_file(at("pic.data")).value(), kPng);

    const auto notes = read_image_file(at("notes.png"));
    ASSERT_FALSE(notes);
    EXPECT_EQ(notes.error(), "Cannot show " + at("notes.png") + ": not an image");
    EXPECT_EQ(read_image_file(at("pipe")).error(),
              "Cannot show " + at("pipe") + ": not a regular file");
    EXPECT_EQ(read_image_file(at("missing.png")).error(),
              "Cannot show " + at("missing.png") + ": No such file or directory (os error 2)");
    EXPECT_EQ(read_image_file(dir_).error(), "Cannot show " + dir_ + ": not a regular file");
    EXPECT_EQ(read_image_file("pic.png").error(), "Cannot show pic.png: not an absolute path");
}

// What is served of a file is the image's own data: a PNG up to its IEND chunk (or up to
// damage, or all of a file cut short), a WebP its RIFF chunk; what a large file holds past
// that is never read, and an image itself over 64 MB is refused.
TEST_F(ImageFileTest, ServesAnImagesOwnBytesOnly) {
    const std::uint64_t sparse = 63ull * 1024 * 1024;
    const std::string webp = "RIFF\x0C\0\0\0WEBPVP8 \0\0\0\0"s;
    struct Case {
        std::string name;
        std::string head;
        std::uint64_t size;  // the file's size, its end sparse
        std::uint64_t served;
    };
    const Case cases[] = {
        {"padded.png", kPng, sparse, kPng.size()},
        {"signature-only.png", kPng.substr(0, 8), sparse, 8},
        {"cut-short.png", kPng.substr(0, 60), 60, 60},
        {"damaged.png", kPng.substr(0, 33) + "\0\0\0\x03P?TE", sparse, 33},
        {"padded.webp", webp, sparse, 20},
        {"plain.gif", "GIF89a\x01\0\x01\0", 1000, 1000},
    };
    for (const auto& c : cases) {
        write_file(at(c.name), c.head);
        ASSERT_EQ(::truncate(at(c.name).c_str(), static_cast<off_t>(c.size)), 0);
        const auto image = open_image_file(at(c.name));
        ASSERT_TRUE(image) << c.name << ": " << image.error();
        EXPECT_EQ(image.value().length, c.served) << c.name;
    }
    const std::string huge_idat = kPng.substr(0, 33) + "\x05\0\0\0IDAT"s;
    write_file(at("huge.png"), huge_idat);
    ASSERT_EQ(::truncate(at("huge.png").c_str(), 90ll * 1024 * 1024), 0);
    EXPECT_EQ(open_image_file(at("huge.png")).error(),
              "Cannot show " + at("huge.png") + ": larger than 64 MB");
}

// The images served within the window stay under the budget; an image served again counts
// once, and one served longer ago than the window no longer counts.
TEST(ImageBudget, RefusesWhatWouldPassTheBudgetWithinItsWindow) {
    ImageBudget budget(100, 60);
    EXPECT_TRUE(budget.admit("/a.png", 60, 0));
    EXPECT_TRUE(budget.admit("/a.png", 60, 1));
    EXPECT_FALSE(budget.admit("/b.png", 50, 2));
    EXPECT_TRUE(budget.admit("/c.png", 40, 3));
    EXPECT_FALSE(budget.admit("/b.png", 1, 30));
    EXPECT_TRUE(budget.admit("/b.png", 50, 62));  // a.png's last serving is out of the window
}

}  // namespace
}  // namespace veltrin
