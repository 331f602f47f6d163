// The X11 platform's parts that need no server: the desktop's resolution from
// the resource database, pixels for screens of other depths, the refresh of
// the monitor a window is on, the size of the picture's shared memory.
#include "window/x11/huge_pages.h"
#include "window/x11/output_refresh.h"
#include "window/x11/pixel_format.h"
#include "window/x11/xft_dpi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

TEST(XftDpi, ReadsTheResourceAmongOthers) {
    EXPECT_EQ(runtime::parse_xft_dpi("Xft.dpi:\t192\n"), 192.0);
    EXPECT_EQ(runtime::parse_xft_dpi("Xft.antialias:\t1\nXft.dpi:  120\nXft.hinting:\t1\n"), 120.0);
    EXPECT_EQ(runtime::parse_xft_dpi("Xft.dpi:\t96"), 96.0); // no final newline
    EXPECT_EQ(runtime::parse_xft_dpi("Xft.dpi:\t144.5\n"), 144.5);
}

TEST(XftDpi, MissingOrInsaneValuesAreIgnored) {
    EXPECT_EQ(runtime::parse_xft_dpi(""), std::nullopt);
    EXPECT_EQ(runtime::parse_xft_dpi("Xcursor.size:\t24\n"), std::nullopt);
    EXPECT_EQ(runtime::parse_xft_dpi("Xft.dpi:\tlots\n"), std::nullopt);
    EXPECT_EQ(runtime::parse_xft_dpi("Xft.dpi:\t0\n"), std::nullopt);
    EXPECT_EQ(runtime::parse_xft_dpi("Xft.dpi:\t-96\n"), std::nullopt);
    EXPECT_EQ(runtime::parse_xft_dpi("Xft.dpi:\t100000\n"), std::nullopt);
    EXPECT_EQ(runtime::parse_xft_dpi("Xft.dpi:\tnan\n"), std::nullopt);
    EXPECT_EQ(runtime::parse_xft_dpi("Foo.Xft.dpi:\t192\n"), std::nullopt);
}

// The kept picture converted for screens of other depths: channels scaled so
// that full stays full, in the server's byte order, only inside the band.
TEST(PixelFormat, SixteenAndThirtyBitScreensInEitherByteOrder) {
    std::vector<std::uint32_t> pixels = {0xF0F0F0, 0x00FF00, 0x800080, 0x000000};
    const runtime::Picture picture{pixels.data(), 4, 1, 16};

    runtime::PixelFormat rgb565;
    rgb565.depth = 16;
    rgb565.bits_per_pixel = 16;
    rgb565.red_mask = 0xF800;
    rgb565.green_mask = 0x07E0;
    rgb565.blue_mask = 0x001F;
    EXPECT_FALSE(rgb565.is_picture_layout());
    std::vector<std::uint8_t> out(8, 0xAA);
    runtime::convert_rect(picture, {1, 0, 2, 1}, out.data(), 8, rgb565);
    EXPECT_EQ((std::vector<std::uint8_t>{0xAA, 0xAA, 0xE0, 0x07, 0x10, 0x80, 0xAA, 0xAA}), out);
    rgb565.msb_first = true;
    runtime::convert_rect(picture, {0, 0, 1, 1}, out.data(), 8, rgb565);
    EXPECT_EQ(out[0], 0xF7); // 0xF79E: 30, 60, 30 of 31, 63, 31
    EXPECT_EQ(out[1], 0x9E);

    runtime::PixelFormat rgb30;
    rgb30.depth = 30;
    rgb30.red_mask = 0x3FF00000;
    rgb30.green_mask = 0x000FFC00;
    rgb30.blue_mask = 0x000003FF;
    EXPECT_EQ(rgb30.pixel(0x00FF00), 0x000FFC00u);
    EXPECT_EQ(rgb30.pixel(0xF0F0F0), (0x3C3u << 20) | (0x3C3u << 10) | 0x3C3u);
    EXPECT_EQ(rgb30.stride(3), 12);
    EXPECT_EQ(rgb565.stride(3), 8); // rows padded to 32 bits
}

// A mode's timing as xrandr reckons it, and the monitor that shows most of
// the window; none where nothing says, so that the loop keeps 60 Hz.
TEST(OutputRefresh, TheModeOfTheMonitorThatShowsMostOfTheWindow) {
    using namespace std::chrono_literals;
    using runtime::frame_interval_of;
    EXPECT_EQ(frame_interval_of({148'500'000, 2200, 1125, 0}), 16'666'667ns);  // 1080p at 60 Hz
    EXPECT_EQ(frame_interval_of({297'000'000, 2200, 1125, 0}), 8'333'333ns);   // at 120 Hz
    EXPECT_EQ(frame_interval_of({74'250'000, 2200, 1125, 16}), 16'666'667ns);  // 1080i: two fields a frame
    EXPECT_EQ(frame_interval_of({25'175'000, 800, 525, 32}), 33'366'435ns);    // double scan
    EXPECT_EQ(frame_interval_of({0, 0, 0, 0}), std::nullopt);                 // Xvfb's
    EXPECT_EQ(frame_interval_of({1000, 1000, 1000, 0}), std::nullopt);        // 1000 s a frame

    const std::vector<runtime::CrtcShown> monitors = {
        {{0, 0, 1920, 1080}, 16'666'667ns}, {{1920, 0, 2560, 1440}, 6'944'444ns}, {{0, 1080, 800, 600}, std::nullopt}};
    struct Case {
        runtime::PixelRect window;
        std::optional<std::chrono::nanoseconds> interval;
    };
    for (const Case& c : std::vector<Case>{{{100, 100, 800, 600}, 16'666'667ns},
                                          {{1800, 0, 800, 600}, 6'944'444ns}, // mostly on the second
                                          {{1520, 0, 800, 600}, 16'666'667ns}, // half each: the first
                                          {{10, 1100, 300, 300}, std::nullopt},
                                          {{5000, 5000, 10, 10}, std::nullopt}}) {
        EXPECT_EQ(runtime::frame_interval_under(c.window, monitors), c.interval) << c.window.x << "," << c.window.y;
    }
}

TEST(HugePages, ASharedPictureIsWholeHugePagesThatHoldEveryRow) {
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    for (const std::size_t picture : {std::size_t{1}, kHuge, kHuge + 1, std::size_t{3840} * 2160 * 4}) {
        const std::size_t shared = runtime::huge_page_rounded(picture);
        EXPECT_TRUE(shared >= picture && shared - picture < kHuge && shared % kHuge == 0) << picture;
    }
}
