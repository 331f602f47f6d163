// The runtime's small parts: palette, random numbers and the fixed-rate timer.
#include "form/colour.h"
#include "form/random.h"
#include "window/fixed_rate_timer.h"

#include <gtest/gtest.h>

#include <set>

using namespace std::chrono_literals;

TEST(Palette, StandardSixteenColoursAndNothingElse) {
    using runtime::rgb;
    const runtime::Colour expected[16] = {
        rgb(0, 0, 0),       rgb(0, 0, 128),     rgb(0, 128, 0),     rgb(0, 128, 128),
        rgb(128, 0, 0),     rgb(128, 0, 128),   rgb(128, 128, 0),   rgb(192, 192, 192),
        rgb(128, 128, 128), rgb(0, 0, 255),     rgb(0, 255, 0),     rgb(0, 255, 255),
        rgb(255, 0, 0),     rgb(255, 0, 255),   rgb(255, 255, 0),   rgb(255, 255, 255)};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(runtime::palette_colour(i), expected[i]) << i;
    for (int i : {-1, 16, 255, -32768, 32767}) EXPECT_EQ(runtime::palette_colour(i), runtime::kNoColour) << i;
}

TEST(Random, SinglesInTheHalfOpenUnitIntervalSpreadEvenly) {
    runtime::Random random(12345);
    int buckets[10] = {};
    for (int i = 0; i < 200000; ++i) {
        const float r = random.next();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        ++buckets[static_cast<int>(r * 10)];
    }
    for (int b : buckets) EXPECT_NEAR(b, 20000, 1000);
}

TEST(Random, SameSeedSameNumbersAndRandomizeDiffers) {
    runtime::Random a(7), b(7), c(8);
    std::vector<float> sa, sb, sc;
    for (int i = 0; i < 100; ++i) {
        sa.push_back(a.next());
        sb.push_back(b.next());
        sc.push_back(c.next());
    }
    EXPECT_EQ(sa, sb);
    EXPECT_NE(sa, sc);

    std::set<float> firsts;
    for (int i = 0; i < 5; ++i) {
        runtime::Random r;
        r.randomize();
        firsts.insert(r.next());
    }
    EXPECT_GT(firsts.size(), 1u);
}

TEST(FixedRateTimer, DeadlinesFollowAtTheIntervalWithoutDrift) {
    const auto start = runtime::FixedRateTimer::Clock::time_point{} + 1h;
    runtime::FixedRateTimer timer(10ms, start);
    EXPECT_FALSE(timer.due(start + 9ms));
    // Each tick served a little late: the next deadline still falls on the grid.
    for (int i = 1; i <= 1000; ++i) {
        const auto planned = timer.deadline();
        const auto due = timer.take_due(planned, planned + 700us, false);
        ASSERT_EQ(due.count, 1);
        ASSERT_EQ(due.first, start + i * 10ms);
        ASSERT_EQ(timer.deadline(), start + (i + 1) * 10ms);
    }
}

TEST(FixedRateTimer, WakingOncePerFrameOrSecondFiresEveryTickInOrder) {
    const auto start = runtime::FixedRateTimer::Clock::time_point{} + 1h;
    runtime::FixedRateTimer timer(10ms, start);
    // A 60 Hz display: wakes 16.7 ms apart, 100 ticks a second all the same.
    int fired = 0;
    auto wake = start;
    for (int frame = 1; frame <= 60; ++frame) {
        wake = start + frame * 16667us;
        fired += timer.take_due(wake, wake + 200us, false).count;
    }
    EXPECT_EQ(fired, 100);
    // Wakes planned on the grid: a 60 Hz frame after a tick is the tick
    // after next, a second later the hundredth.
    EXPECT_EQ(timer.deadline_from(timer.deadline() - 5ms), timer.deadline());
    EXPECT_EQ(timer.deadline_from(timer.deadline() + 6667us), timer.deadline() + 10ms);
    EXPECT_EQ(timer.deadline_from(timer.deadline() + 990ms), timer.deadline() + 990ms);
    // Hidden: one wake a second fires the whole second's ticks, none dropped.
    const auto later = wake + 1s;
    const auto due = timer.take_due(later, later + 1ms, false);
    EXPECT_EQ(due.count, 100);
    EXPECT_EQ(due.first, start + 1010ms);
}

// A stop said (SIGCONT) and a machine that froze skip ahead, without a
// burst; a busy machine's late wake, and a host's put off, fire every tick.
TEST(FixedRateTimer, OnlyAStallSkipsAheadInsteadOfBursting) {
    using Lateness = runtime::FixedRateTimer::Lateness;
    const auto start = runtime::FixedRateTimer::Clock::time_point{} + 1h;
    struct Case {
        Lateness lateness;
        std::chrono::milliseconds late;
        int fired;
    };
    for (const Case& c : {Case{Lateness::kStopped, 2000ms, 1}, Case{Lateness::kStopped, 45ms, 5},
                          Case{Lateness::kUnknown, 500ms, 51}, Case{Lateness::kUnknown, 2000ms, 1},
                          Case{Lateness::kPutOff, 2000ms, 201}}) {
        SCOPED_TRACE(c.late.count());
        runtime::FixedRateTimer timer(10ms, start);
        const auto planned = start + 10ms, woke = planned + c.late;
        const bool stalled = timer.stalled(planned, woke, c.lateness);
        EXPECT_EQ(timer.take_due(stalled ? planned : woke, woke, stalled).count, c.fired);
        EXPECT_EQ(timer.deadline(), stalled ? woke + 10ms : planned + c.fired * 10ms);
    }
}
