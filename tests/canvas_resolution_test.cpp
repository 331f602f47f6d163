// A canvas whose resolution changes: the picture afterwards is the one it
// would have drawn at the new resolution from the start.
#include "image.h"
#include "rays/form1.h"
#include "draw/line_record.h"
#include "form/form_runtime.h"
#include "headless/headless_runtime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using runtime::HeadlessRuntime;
using testing_support::Image;

namespace {

constexpr int kGiven = runtime::kLineStartGiven | runtime::kLineColourGiven;

// The animation's pixels after `ticks`, its resolution changed after each
// tick count in `changes` to the dpi beside it.
std::vector<std::uint32_t> rays_after(long ticks, double dpi, std::vector<std::pair<long, double>> changes = {}) {
    HeadlessRuntime headless(480, 270, dpi, 7);
    rays::Form1 form(headless);
    form.load();
    for (long done = 0; done < ticks; ++done) {
        for (const auto& [at, new_dpi] : changes)
            if (at == done) headless.canvas().set_dpi(new_dpi);
        form.timer_tick();
    }
    return headless.pixels();
}

} // namespace

TEST(CanvasResolution, TheRaysSinceTheLastWipeAreDrawnAgainAtTheNewResolution) {
    struct Case {
        const char* what;
        long ticks;
        double first_dpi;
        std::vector<std::pair<long, double>> changes;
        double last_dpi;
    };
    const Case cases[] = {
        {"doubled mid-phase", 3000, 24, {{2500, 48}}, 48},
        {"halved mid-phase", 3000, 48, {{2500, 24}}, 24},
        // The rays before the wipe must not come back.
        {"after a wipe", 10'600, 24, {{10'300, 48}}, 48},
        {"twice, across a wipe", 10'600, 24, {{9'000, 48}, {10'300, 36}}, 36},
    };
    for (const Case& c : cases) {
        const auto from_the_start = rays_after(c.ticks, c.last_dpi);
        ASSERT_NE(rays_after(c.ticks, c.first_dpi), from_the_start) << c.what; // the resolution shows
        EXPECT_TRUE(rays_after(c.ticks, c.first_dpi, c.changes) == from_the_start) << c.what;
    }
}

// Pen widths and lines that start where the last one ended are drawn again
// as they were drawn; the pen and the current point stay the form's.
TEST(CanvasResolution, EachLineKeepsItsPenAndTheFormKeepsItsState) {
    Image changed(240, 180, 96), from_the_start(240, 180, 120);
    for (runtime::Canvas* canvas : {&changed.canvas, &from_the_start.canvas}) {
        ASSERT_FALSE(canvas->set_pen_width(9).failed());
        ASSERT_FALSE(canvas->draw_line(kGiven, 300, 2000, 2500, 150, runtime::palette_colour(4)).failed());
        ASSERT_FALSE(canvas->set_pen_width(2).failed());
        ASSERT_FALSE(canvas->draw_line(runtime::kLineColourGiven, 100, 100, 2900, 1900, 0xABCDEF).failed());
        canvas->take_damage();
        canvas->set_dpi(120); // drawn again only where it changes the resolution
        EXPECT_EQ(canvas->pen_width(), 2);
        ASSERT_FALSE(canvas->draw_line(0, 0, 0, 600, 2100, 0).failed()); // from (2900, 1900), black
    }
    EXPECT_TRUE(changed.pixels == from_the_start.pixels);
    ASSERT_FALSE(changed.canvas.damage().empty());
    EXPECT_EQ(changed.canvas.damage()[0].w * changed.canvas.damage()[0].h, 240 * 180);
}

// A form that draws more lines between two clears than are kept loses the
// oldest at a change, and only them.
TEST(CanvasResolution, BeyondTheRecordOnlyTheLatestLinesComeBack) {
    constexpr auto kKept = static_cast<int>(runtime::LineRecord::kMaxLines);
    auto draw = [](runtime::Canvas& canvas, int first, int last) {
        for (int i = first; i <= last; ++i) {
            const auto y = static_cast<float>(15 * (i % 100) + 1500);
            ASSERT_FALSE(canvas.draw_line(kGiven, 0, y, 150, y, runtime::palette_colour(i % 16)).failed());
        }
    };
    Image changed(20, 250, 96), from_the_start(20, 250, 192);
    ASSERT_FALSE(changed.canvas.draw_line(kGiven, 0, 150, 150, 150, 0).failed()); // the oldest, alone on its row
    draw(changed.canvas, 1, kKept);
    changed.canvas.set_dpi(192);
    draw(from_the_start.canvas, 1, kKept);
    EXPECT_TRUE(changed.pixels == from_the_start.pixels);
}
