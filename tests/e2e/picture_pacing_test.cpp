// How pictures follow the ticks and the display: a server that stops
// reading holds them back, never the ticks; a flood of Exposes is shown no
// more often than the display's frames.
#include "e2e/x_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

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
        std::this_thread::sleep_for(1s);
        kill(x.server_pid(), SIGSTOP);
        const long long stopped = monotonic_ns();
        std::this_thread::sleep_for(3s);
        const long long continued = monotonic_ns();
        kill(x.server_pid(), SIGCONT);
        std::this_thread::sleep_for(1s);
        const long long after = monotonic_ns();
        kill(x.server_pid(), SIGSTOP);
        std::this_thread::sleep_for(300ms);
        rays.signal(SIGTERM);
        const auto status = rays.wait_for_exit(1s);
        kill(x.server_pid(), SIGCONT);
        EXPECT_EQ(status, 0) << "a stopped X server kept it from ending";

        const std::string log = rays.stderr_text();
        const std::vector<long long> ticks = tick_times(log), puts = put_times(log);
        EXPECT_NEAR(count_in(ticks, stopped, continued), 300, 4);
        EXPECT_NEAR(count_in(ticks, continued, after), 100, 4);
        // A picture at most every 40 ms, each a wake that fires the four
        // ticks due since the last: more at once would be a burst.
        EXPECT_LE(largest_batch(ticks, stopped, after), 4) << "ticks held up and fired in a burst";
        EXPECT_LE(count_in(puts, stopped + 100'000'000, continued), 1) << "pictures sent to a stopped server";
        EXPECT_GE(count_in(puts, continued, after), 20) << "the picture not shown again";
        EXPECT_LE(count_in(puts, continued, after), 62) << "more than one picture a frame";
    }
}

// A flood of Exposes is damage: shown with the frames, never more than one
// whole picture a display frame (Xvfb's 60 Hz).
TEST(Pacing, ExposeFloodIsShownOnceAFrame) {
    if (*RAYS_TICK_LOG_BINARY == 0) GTEST_SKIP() << "counting ticks needs a build with -DRAYS_TICK_LOG=ON";
    XSession x;
    Process rays({RAYS_TICK_LOG_BINARY}, x.env());
    const std::string window = x.wait_for_window("Form1", 10s);
    ASSERT_FALSE(window.empty()) << rays.stderr_text();
    std::this_thread::sleep_for(500ms);
    const long long from = monotonic_ns();
    {
        Process flood({X_CLIENT_BINARY, "expose", window}, x.env());
        std::this_thread::sleep_for(3s);
        EXPECT_TRUE(flood.running()) << flood.stderr_text();
    }
    const long long to = monotonic_ns();
    EXPECT_TRUE(rays.running()) << rays.stderr_text();
    rays.signal(SIGTERM);
    EXPECT_EQ(rays.wait_for_exit(1s), 0);
    const std::string log = rays.stderr_text();
    EXPECT_NEAR(count_in(tick_times(log), from, to), 300, 4);
    const int puts = count_in(put_times(log), from, to);
    // Each Expose asks for the whole window, which the server, busy with
    // the flood, takes a while to copy, and a picture goes out only once
    // the last is done: 8 a second (measured), against 25 without it.
    EXPECT_GE(puts, 18) << "the rays not shown meanwhile";
    EXPECT_LE(puts, 3 * 60 + 1) << "more than one picture a frame";
}
