// The Windows icon file that rays-icon writes, read back as Windows reads
// it: the directory, each image's bitmap header, rows bottom-up, the mask.
#include "tools/ico_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::uint32_t u16(const std::vector<unsigned char>& b, std::size_t at) { return b[at] | b[at + 1] << 8; }
std::uint32_t u32(const std::vector<unsigned char>& b, std::size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

tools::IconImage gradient(int side) {
    tools::IconImage image{side, {}};
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.pixels.push_back(0x80000000u | static_cast<std::uint32_t>(y) << 8 | static_cast<std::uint32_t>(x));
    return image;
}

TEST(IcoFile, EachImageIsFoundWhereItsEntrySaysWithItsPixelsBottomUp) {
    const std::vector<tools::IconImage> images = {gradient(16), gradient(48)};
    const std::vector<unsigned char> file = tools::ico_file(images);
    ASSERT_GE(file.size(), 6u);
    EXPECT_EQ(u16(file, 0), 0u);
    EXPECT_EQ(u16(file, 2), 1u); // an icon
    ASSERT_EQ(u16(file, 4), 2u);

    std::size_t expected_offset = 6 + 16 * 2;
    for (std::size_t i = 0; i < images.size(); ++i) {
        const std::size_t entry = 6 + 16 * i;
        const int side = images[i].side;
        EXPECT_EQ(file[entry], side);
        EXPECT_EQ(file[entry + 1], side);
        EXPECT_EQ(u16(file, entry + 6), 32u);
        const std::uint32_t size = u32(file, entry + 8), offset = u32(file, entry + 12);
        EXPECT_EQ(offset, expected_offset);
        // The colour rows, then a mask of 1-bit rows padded to 32 bits.
        const std::size_t mask_row = (static_cast<std::size_t>(side) + 31) / 32 * 4;
        ASSERT_EQ(size, 40 + side * side * 4 + mask_row * side);
        ASSERT_LE(offset + size, file.size());
        expected_offset += size;

        EXPECT_EQ(u32(file, offset), 40u);
        EXPECT_EQ(u32(file, offset + 4), static_cast<std::uint32_t>(side));
        EXPECT_EQ(u32(file, offset + 8), static_cast<std::uint32_t>(2 * side));
        EXPECT_EQ(u16(file, offset + 14), 32u);
        const std::size_t pixels = offset + 40;
        // The first row stored is the image's last.
        EXPECT_EQ(u32(file, pixels), 0x80000000u | static_cast<std::uint32_t>(side - 1) << 8);
        EXPECT_EQ(u32(file, pixels + 4 * (side * side - 1)), 0x80000000u | static_cast<std::uint32_t>(side - 1));
        for (std::size_t m = pixels + side * side * 4; m < offset + size; ++m) ASSERT_EQ(file[m], 0) << m;
    }
    EXPECT_EQ(expected_offset, file.size());
}

} // namespace
