// How pictures follow the ticks and the display: a server that stops
// reading holds them back, never the ticks; a flood of Exposes is shown no
// more often than the display's frames.
#include "e2e/x_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using e2e::count_in;
using e2e::largest_batch;
using e2e::monotonic_ns;
using e2e::Process;
using e2e::put_times;
using e2e::tick_times;
using e2e::XSession;
using e2e::XSessionOptions;

// Empty when the build has no rays-tick-log (-DRAYS_TICK_LOG=OFF).
#ifndef RAYS_TICK_LOG_BINARY
#define RAYS_TICK_LOG_BINARY ""
#endif

namespace {

// Xvfb says no refresh rate: the loop keeps frames of 60 Hz.
constexpr long long kFrameNs = 1'000'000'000 / 60;
// A wake later than planned on a busy machine, up to a second, fires the
// ticks due meanwhile with those of its frame; any more at once would be a
// burst of ticks held back.
constexpr long kMostTicksAtOnce = 1000 / 10 + 2;

// The most pictures that frames allow in [from, to).
long long frames_in(long long from, long long to) { return (to - from) / kFrameNs + 1; }

// Waits until `rays` has sent at least `puts` pictures since `from`, and at
// least `least` has passed: a busy machine takes longer. Returns the moment.
long long after_puts(const Process& rays, long long from, int puts, std::chrono::milliseconds least) {
    const long long limit = from + 30'000'000'000LL;
    for (long long now = monotonic_ns(); now < limit; now = monotonic_ns()) {
        if (now - from >= least.count() * 1'000'000LL &&
            count_in(put_times(rays.stderr_text()), from, now) >= puts)
            return now;
        std::this_thread::sleep_for(20ms);
    }
    return limit;
}

} // namespace

// A stopped X server holds the picture back, with MIT-SHM and without (where
// a full picture is megabytes of requests), and over TCP, whose socket says
// it is writable by rules of its own: the ticks go on at 100 a second,
// nothing is sent while it is stopped, no burst comes when it goes on, and a
// SIGTERM while it is stopped ends the program at once.
TEST(Pacing, AStoppedServerHoldsThePictureBackButNotTheTicks) {
    if (*RAYS_TICK_LOG_BINARY == 0) GTEST_SKIP() << "counting ticks needs a build with -DRAYS_TICK_LOG=ON";
    for (const std::string way : {"MIT-SHM", "no MIT-SHM", "TCP"}) {
        SCOPED_TRACE(way);
        XSessionOptions options;
        if (way == "no MIT-SHM") options.server_args = {"-extension", "MIT-SHM"};
        if (way == "TCP") options.server_args = {"-listen", "tcp"};
        XSession x(options);
        auto env = x.env();
        if (way == "TCP") env["DISPLAY"] = "127.0.0.1" + x.display();
        Process rays({RAYS_TICK_LOG_BINARY}, env);
        ASSERT_FALSE(x.wait_for_window("Form1", 10s).empty()) << rays.stderr_text();
        after_puts(rays, monotonic_ns(), 10, 1s);
        kill(x.server_pid(), SIGSTOP);
        const long long stopped = monotonic_ns();
        std::this_thread::sleep_for(3s);
        const long long continued = monotonic_ns();
        kill(x.server_pid(), SIGCONT);
        const long long after = after_puts(rays, continued, 10, 1s);
        kill(x.server_pid(), SIGSTOP);
        std::this_thread::sleep_for(300ms);
        rays.signal(SIGTERM);
        const auto status = rays.wait_for_exit(1s);
        kill(x.server_pid(), SIGCONT);
        EXPECT_EQ(status, 0) << "a stopped X server kept it from ending";

        // Counted by their deadlines, which a busy machine does not move.
        const std::string log = rays.stderr_text();
        const std::vector<long long> due = tick_times(log, true), puts = put_times(log);
        EXPECT_LE(std::abs(count_in(due, stopped, continued) - (continued - stopped) / 10'000'000), 2);
        EXPECT_LE(std::abs(count_in(due, continued, after) - (after - continued) / 10'000'000), 2);
        EXPECT_LE(largest_batch(tick_times(log), stopped, after), kMostTicksAtOnce)
            << "ticks held up and fired in a burst";
        EXPECT_LE(count_in(puts, stopped + 100'000'000, continued), 1) << "pictures sent to a stopped server";
        EXPECT_GE(count_in(puts, continued, after), 10) << "the picture not shown again";
        // The picture held back goes as soon as the server reads again.
        EXPECT_LE(count_in(puts, continued, after), frames_in(continued, after) + 1) << "more than one picture a frame";
    }
}

// A flood of Exposes is damage: shown with the frames, never more than one
// whole picture a display frame. Each asks for the whole window, which the
// server, busy with the flood, takes a while to copy, and a picture goes
// out only once the last is done: fewer than the frames, on a busy machine
// a few a second, but they keep coming.
TEST(Pacing, ExposeFloodIsShownAtMostOnceAFrame) {
    if (*RAYS_TICK_LOG_BINARY == 0) GTEST_SKIP() << "counting ticks needs a build with -DRAYS_TICK_LOG=ON";
    XSession x;
    Process rays({RAYS_TICK_LOG_BINARY}, x.env());
    const std::string window = x.wait_for_window("Form1", 10s);
    ASSERT_FALSE(window.empty()) << rays.stderr_text();
    after_puts(rays, monotonic_ns(), 10, 500ms);
    long long from = 0, to = 0;
    {
        Process flood({X_CLIENT_BINARY, "expose", window}, x.env());
        from = monotonic_ns();
        to = after_puts(rays, from, 10, 3s);
        EXPECT_TRUE(flood.running()) << flood.stderr_text();
    }
    EXPECT_TRUE(rays.running()) << rays.stderr_text();
    rays.signal(SIGTERM);
    EXPECT_EQ(rays.wait_for_exit(1s), 0);
    const std::string log = rays.stderr_text();
    EXPECT_LE(std::abs(count_in(tick_times(log, true), from, to) - (to - from) / 10'000'000), 2);
    EXPECT_LE(largest_batch(tick_times(log), from, to), kMostTicksAtOnce);
    const int puts = count_in(put_times(log), from, to);
    EXPECT_GE(puts, 10) << "the rays not shown meanwhile";
    EXPECT_LE(puts, frames_in(from, to)) << "more than one picture a frame";
}

// Where the server has Present, each picture goes out a moment before a
// vblank, to be shown in its frame: every tick on screen by the next.
// Xvfb's vblanks come from a timer of whole milliseconds, a little early or
// late, and later still on a busy machine: hence the allowance around the
// 2 ms lead. Frames kept on a phase of their own would stand anywhere in
// the 16.7 ms between two vblanks.
TEST(Pacing, PicturesGoOutJustBeforeTheVblanks) {
    if (*RAYS_TICK_LOG_BINARY == 0) GTEST_SKIP() << "counting ticks needs a build with -DRAYS_TICK_LOG=ON";
    XSession x(XSessionOptions{1280, 720, 96, 24, {}, ""});
    Process rays({RAYS_TICK_LOG_BINARY}, x.env());
    const std::string window = x.wait_for_window("Form1", 10s);
    ASSERT_FALSE(window.empty()) << rays.stderr_text();
    after_puts(rays, monotonic_ns(), 10, 6s); // past the vblank asked again after 5 s
    std::vector<long long> vblanks;
    std::istringstream said(x.run(X_CLIENT_BINARY " vblanks " + window + " 120"));
    for (long long at; said >> at;) vblanks.push_back(at);
    ASSERT_EQ(vblanks.size(), 120u);
    std::vector<long long> before;
    for (const long long put : put_times(rays.stderr_text())) {
        const auto next = std::upper_bound(vblanks.begin(), vblanks.end(), put);
        if (put > vblanks.front() && next != vblanks.end()) before.push_back(*next - put);
    }
    ASSERT_GT(before.size(), 60u) << "fewer pictures than frames";
    std::nth_element(before.begin(), before.begin() + before.size() / 2, before.end());
    const long long median = before[before.size() / 2];
    EXPECT_GE(median, 500'000);
    EXPECT_LE(median, 6'000'000);
}
