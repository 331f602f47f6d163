// The compositor says its vblanks on the performance counter, and the loop
// keeps its frames on the C++ library's steady clock: the two must be one.
#include "window/win32/compositor_frames.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using runtime::from_performance_counter;
using runtime::LoopClock;

TEST(CompositorFrames, ThePerformanceCounterIsTheLoopsClock) {
    LARGE_INTEGER frequency, count;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    const LoopClock::time_point before = LoopClock::now();
    QueryPerformanceCounter(&count);
    const LoopClock::time_point after = LoopClock::now();
    const LoopClock::time_point counted = from_performance_counter(count.QuadPart, frequency.QuadPart);
    EXPECT_LE(before - 1us, counted);
    EXPECT_LE(counted, after + 1us);
    // A machine up for a year, at the 10 MHz of Windows 10's counter.
    constexpr std::int64_t kYear = 365LL * 24 * 3600;
    EXPECT_EQ(from_performance_counter(kYear * 10'000'000 + 3, 10'000'000).time_since_epoch(),
              std::chrono::seconds(kYear) + 300ns);
}

} // namespace
