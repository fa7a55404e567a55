// PNG files of the screen: what is written reads back pixel for pixel, and failures say why.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/host/screen/png_file.h"

#include "tests/support/scratch_folder.h"

namespace {

// Both tests keep their files under the inherited scratch_ folder and check either the pixels read
// back or the text left in error.
class PngFiles : public test::ScratchFolder {};

TEST_F(PngFiles, WhatIsWrittenReadsBackPixelForPixel) {
    host::RgbImage image;
    image.width = 7;
    image.height = 3;
    for (int i = 0; i < image.width * image.height; ++i) {
        // Pixels run from 0 to 20 * 0x0A0B0C = 0xC8DCF0, all different and with unequal channels
        // after the first, so swapped channels or shifted rows would fail the comparison.
        image.pixels.push_back(static_cast<std::uint32_t>(i * 0x0A0B0C) & 0x00FFFFFF);
    }
    std::string error;
    const std::string path = scratch_ + "/picture.png";
    ASSERT_TRUE(host::WritePng(path, image, error)) << error;
    const auto back = host::ReadPng(path, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->width, 7);
    EXPECT_EQ(back->height, 3);
    EXPECT_EQ(back->pixels, image.pixels);
}

TEST_F(PngFiles, FailuresSayWhy) {
    host::RgbImage image{1, 1, {0}};
    std::string error;
    EXPECT_FALSE(host::WritePng(scratch_ + "/no/such/folder.png", image, error));
    EXPECT_EQ(error, "No such file or directory");
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // ReadPng opens it.
    std::ofstream(scratch_ + "/text.png") << "not a picture at all";
    EXPECT_FALSE(host::ReadPng(scratch_ + "/text.png", error));
    EXPECT_EQ(error, "not a PNG file");
    EXPECT_FALSE(host::ReadPng(scratch_ + "/missing.png", error));
    // error still held the previous message, so this also shows that a failure replaces old text.
    EXPECT_EQ(error, "No such file or directory");
}

} // namespace
