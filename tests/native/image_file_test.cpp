#include "native/files/image_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

TEST_F(ImageFileTest, ReadsAnImageWholeAndRefusesWhatIsNoImage) {
    const std::string png = "\x89PNG\r\n\x1A\n"s + std::string(100000, 'x');
    write_file(at("pic.data"), png);  // the name says nothing
    write_file(at("notes.png"), "# not an image\n");
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);

    const auto image = read_image_file(at("pic.data"));
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image.value().content_type, "image/png");
    EXPECT_EQ(image.value().bytes, png);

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

}  // namespace
}  // namespace veltrin
