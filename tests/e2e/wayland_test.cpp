// The real program on a headless weston, driven through the test seat.
#include "e2e/weston_session.h"
#include "e2e/x_session.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <regex>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using e2e::Process;
using e2e::kLightGreen;
using e2e::kMagenta;
using e2e::kBlack;
using e2e::kBackground;
using e2e::Screenshot;
using e2e::WestonSession;

// Empty when the build has no rays-tick-log (-DRAYS_TICK_LOG=OFF).
#ifndef RAYS_TICK_LOG_BINARY
#define RAYS_TICK_LOG_BINARY ""
#endif

namespace {

#define SKIP_WITHOUT_WESTON() \
    if (!WestonSession::available()) GTEST_SKIP() << "weston or the test seat module is missing"

} // namespace

// One compositor for what a user sees and does: the window maximised to the
// work area under weston's panel, the first phase's colours, the clicks; then
// full screen.
TEST(Wayland, OpensMaximisedDrawsAndEndsOnRightClickOnly) {
    SKIP_WITHOUT_WESTON();
    WestonSession weston;
    Process rays({RAYS_BINARY}, weston.env());
    // Below the panel (32) and libdecor's title bar (24), to the output's edges.
    const std::vector<long> work_area{0, 56, 1920, 1080};
    EXPECT_EQ(weston.window_place([&](const auto& place) { return place == work_area; }), work_area)
        << rays.stderr_text();

    std::this_thread::sleep_for(1500ms);
    const Screenshot shot = weston.screenshot();
    ASSERT_EQ(shot.width, 1920) << "no screenshot";
    // Rays start within 667 pixels of the client area's corner.
    for (const std::uint32_t colour : {kLightGreen, kMagenta, kBlack})
        EXPECT_GT(shot.count_in(colour, 0, 56, 700, 700), 500) << std::hex << colour;
    EXPECT_GT(shot.count_in(kBackground, 0, 56, 700, 700), 1000);

    weston.input("click 960 600 left");
    weston.input("click 960 600 middle");
    weston.input("click 960 600 side");
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(rays.running()) << rays.stderr_text();
    const Screenshot before = weston.screenshot();
    std::this_thread::sleep_for(300ms);
    EXPECT_NE(before.pixels, weston.screenshot().pixels) << "no new rays after the clicks";

    weston.input("shift down");
    weston.input("click 960 600 right");
    const auto status = rays.wait_for_exit(1s);
    ASSERT_TRUE(status.has_value()) << "still running a second after the right-click";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(rays.stderr_text(), "");

    // Full screen: the whole output, over the panel, with no title bar.
    Process full({RAYS_BINARY, "--fullscreen"}, weston.env());
    const std::vector<long> output{0, 0, 1920, 1080};
    EXPECT_EQ(weston.window_place([&](const auto& place) { return place == output; }), output)
        << full.stderr_text();
    std::this_thread::sleep_for(1s);
    EXPECT_GT(weston.screenshot().count_in(kLightGreen, 0, 0, 700, 56), 100) << "no rays where the panel was";
    weston.input("click 960 600 right");
    EXPECT_EQ(full.wait_for_exit(1s), 0);
}

// Each title bar the system's libdecor can draw (its cairo plugin, and the
// GTK one where installed, which GNOME's systems choose): the window is
// maximised below it, the bar carries the caption, the ticks keep their pace
// while libdecor is dispatched, and its close button ends the program.
TEST(Wayland, EveryTitleBarPluginDrawsItsBarAndClosesTheWindow) {
    SKIP_WITHOUT_WESTON();
    if (*RAYS_TICK_LOG_BINARY == 0) GTEST_SKIP() << "counting ticks needs a build with -DRAYS_TICK_LOG=ON";
    const std::vector<std::string> plugins = WestonSession::title_bar_plugins();
    ASSERT_FALSE(plugins.empty()) << "no libdecor plugin in " RAYS_LIBDECOR_PLUGIN_DIR;
    std::cout << "title bar plugins:";
    for (const std::string& plugin : plugins) std::cout << ' ' << plugin;
    std::cout << '\n';
    for (const std::string& plugin : plugins) {
        SCOPED_TRACE(plugin);
        WestonSession weston(1, plugin);
        Process rays({RAYS_TICK_LOG_BINARY}, weston.env());
        const std::vector<long> place = weston.window_place([](const auto& p) {
            return p[0] == 0 && p[1] > 40 && p[1] < 100 && p[2] == 1920 && p[3] == 1080; // below the panel's 32
        });
        ASSERT_EQ(place.size(), 4u) << rays.stderr_text();
        std::this_thread::sleep_for(2s);
        const Screenshot shot = weston.screenshot();
        ASSERT_EQ(shot.width, 1920) << "no screenshot";
        // The caption, in the middle of the bar, in a colour of its own.
        const int bar = 32, middle = (bar + static_cast<int>(place[1])) / 2;
        const std::uint32_t ground = shot.at(700, middle);
        long caption = 0;
        for (int y = bar; y < place[1]; ++y)
            for (int x = 860; x < 1060; ++x) caption += shot.at(x, y) != ground;
        EXPECT_GT(caption, 40) << "no caption on the title bar";

        weston.input("click 1905 " + std::to_string(middle) + " left"); // the close button, at the right end
        EXPECT_EQ(rays.wait_for_exit(1s), 0) << "the close button did not end it";
        const std::vector<long long> due = e2e::tick_times(rays.stderr_text(), true);
        EXPECT_GT(due.size(), 190u);
        for (std::size_t i = 1; i < due.size(); ++i)
            ASSERT_EQ(due[i] - due[i - 1], 10'000'000) << "a gap after " << (due[i - 1] - due[0]) / 1'000'000 << " ms";
    }
}

// Every way it ends, in one compositor: a signal while the compositor is
// stopped and the close button with status 0; a protocol error and the
// compositor gone with the run-time error in our words.
TEST(Wayland, EveryEndIsCleanAndInOurWords) {
    SKIP_WITHOUT_WESTON();
    WestonSession weston;
    auto shown = [&] {
        auto rays = std::make_unique<Process>(std::vector<std::string>{RAYS_BINARY}, weston.env());
        EXPECT_EQ(weston.window_place().size(), 4u) << rays->stderr_text();
        std::this_thread::sleep_for(500ms); // its title bar and input come a moment later
        return rays;
    };
    for (const char* limit : {"30000", "60000"}) { // kilobytes of address space: too little for the title bar
        Process rays({"/bin/sh", "-c", std::string("ulimit -v ") + limit + " && exec " RAYS_BINARY}, weston.env());
        EXPECT_EQ(rays.wait_for_exit(5s), 1) << limit;
        const std::string said = rays.stderr_text();
        EXPECT_NE(said.find("address-space limit (ulimit -v)"), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
    // Out of file descriptors at each step of the start: one line that
    // names the cause, none of libdecor's own.
    for (const char* limit : {"4", "6", "7", "8"}) {
        Process rays({"/bin/sh", "-c", std::string("ulimit -n ") + limit + " && exec " RAYS_BINARY}, weston.env());
        EXPECT_EQ(rays.wait_for_exit(5s), 1) << limit;
        const std::string said = rays.stderr_text();
        EXPECT_TRUE(said.starts_with("rays: run-time error: ") && said.ends_with(": Too many open files\n")) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
    {
        auto rays = shown();
        weston.signal_server(SIGSTOP);
        rays->signal(SIGTERM);
        const auto status = rays->wait_for_exit(1s);
        weston.signal_server(SIGCONT);
        EXPECT_EQ(status, 0) << "a stopped compositor kept it from ending";
        EXPECT_EQ(rays->stderr_text(), "");
    }
    {
        auto rays = shown();
        weston.input("click 1905 44 left"); // libdecor's close button
        EXPECT_EQ(rays->wait_for_exit(1s), 0) << "the close button did not end it";
    }
    {
        auto rays = shown();
        weston.input("click 960 600 left");
        weston.input("error the test says no");
        EXPECT_EQ(rays->wait_for_exit(1s), 1);
        EXPECT_TRUE(std::regex_match(rays->stderr_text(), std::regex("rays: run-time error: Wayland compositor: "
                                                                     "protocol error 2 on wl_surface@[0-9]+: the test says no\n")))
            << rays->stderr_text();
    }
    auto rays = shown();
    weston.kill_server();
    const auto status = rays->wait_for_exit(1s);
    ASSERT_TRUE(status.has_value()) << "still running a second after the compositor went";
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(rays->stderr_text(), "rays: run-time error: Wayland compositor: connection lost\n");
}

// At scale 2 the twips map runs at 192 dpi: restored (a double-click on
// libdecor's title bar), the window's 4680 x 3090 twips are 624 x 412 pixels
// of buffer, shown on 312 x 206 of the output's coordinates.
TEST(Wayland, ScaleTwoDoublesTheResolution) {
    SKIP_WITHOUT_WESTON();
    WestonSession weston(2);
    std::map<std::string, std::string> env = weston.env();
    env["WAYLAND_DEBUG"] = "client"; // every request on stderr
    Process rays({RAYS_BINARY}, env);
    // Maximised first, so that the double-click lands on its title bar.
    const std::vector<long> maximised = weston.window_place([](const auto& place) { return place[2] - place[0] >= 960; });
    ASSERT_EQ(maximised.size(), 4u) << rays.stderr_text();
    // A double-click on the title bar restores it. The title bar is drawn a
    // moment after the window is placed, so a click that came too soon is
    // made again.
    std::vector<long> restored;
    for (int attempt = 0; attempt < 3 && (restored.size() != 4 || restored[2] - restored[0] >= 960); ++attempt) {
        std::this_thread::sleep_for(300ms);
        weston.input("click 480 44 left");
        weston.input("click 480 44 left");
        restored = weston.window_place([](const auto& place) { return place[2] - place[0] < 960; });
    }
    ASSERT_EQ(restored.size(), 4u);
    EXPECT_EQ(restored[2] - restored[0], 312);
    EXPECT_EQ(restored[3] - restored[1], 206);
    // Out of the picture kept at the maximised size: its stride is that size's.
    EXPECT_NE(rays.stderr_text().find(", 0, 624, 412, "), std::string::npos) << "no 624 x 412 buffer";
    EXPECT_TRUE(rays.running());
}

// The compositor stopped for 0.2 s ten times, then the window minimised by
// libdecor's button: no deadline lost, each 10 ms after the last, though
// frames come late and then not at all.
TEST(Wayland, NoTickIsLostToAStoppingCompositorOrMinimising) {
    SKIP_WITHOUT_WESTON();
    if (*RAYS_TICK_LOG_BINARY == 0) GTEST_SKIP() << "counting ticks needs a build with -DRAYS_TICK_LOG=ON";
    WestonSession weston;
    Process rays({RAYS_TICK_LOG_BINARY}, weston.env());
    const std::vector<long> work_area{0, 56, 1920, 1080};
    ASSERT_EQ(weston.window_place([&](const auto& place) { return place == work_area; }), work_area)
        << rays.stderr_text();
    auto ns = [] { return std::chrono::steady_clock::now().time_since_epoch().count(); };
    std::this_thread::sleep_for(1200ms);
    const long long stops_from = ns();
    for (int i = 0; i < 10; ++i) {
        weston.signal_server(SIGSTOP);
        std::this_thread::sleep_for(200ms);
        weston.signal_server(SIGCONT);
        std::this_thread::sleep_for(200ms);
    }
    const long long stops_to = ns();
    std::this_thread::sleep_for(1200ms);
    const long long minimised = ns();
    weston.input("click 1840 44 left"); // libdecor's minimise button
    // Hidden, the ticks fire a second's worth at a time: wait for those due
    // by the end of the span counted below.
    for (int i = 0; i < 500; ++i) {
        const std::vector<long long> fired = e2e::tick_times(rays.stderr_text(), true);
        if (!fired.empty() && fired.back() >= minimised + 1'800'000'000) break;
        std::this_thread::sleep_for(20ms);
    }
    rays.signal(SIGTERM);
    ASSERT_TRUE(rays.wait_for_exit(2s).has_value());

    const std::vector<long long> due = e2e::tick_times(rays.stderr_text(), true);
    ASSERT_GT(due.size(), 700u);
    for (std::size_t i = 1; i < due.size(); ++i)
        ASSERT_EQ(due[i] - due[i - 1], 10'000'000) << "a gap after " << (due[i - 1] - due[0]) / 1'000'000 << " ms";
    auto deadlines_in = [&](long long from, long long to) {
        return std::count_if(due.begin(), due.end(), [&](long long d) { return d >= from && d < to; });
    };
    const long stopping = deadlines_in(stops_from, stops_to);
    EXPECT_LE(std::abs(stopping - (stops_to - stops_from) / 10'000'000), 1) << stopping;
    const long around = deadlines_in(minimised - 1'200'000'000, minimised + 1'800'000'000);
    EXPECT_GE(around, 299);
    EXPECT_LE(around, 301);
    // Minimised, no frame comes: the window counts as hidden and its ticks
    // fire a second's worth at a time.
    EXPECT_GE(e2e::largest_batch(e2e::tick_times(rays.stderr_text()), minimised, ns()), 50) << "not minimised";
}

// Compositors that stop answering: a socket that takes the connection and
// never answers, as a stopped compositor does, and fakes that answer the
// first one, two or five round trips and nothing after (libdecor's start,
// which from 0.2 on waits inside libdecor itself, then rays' own, then the
// window's first configure). Each wait is given up
// after 2 s: for X where DISPLAY names a server, otherwise with one line and
// status 1; and so for --root either way, as only the compositor shows a
// background, and for a window the compositor never configured.
TEST(Wayland, ACompositorThatStopsAnsweringIsGivenUp) {
    char dir[] = "/tmp/rays-silent-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string silent_path = std::string(dir) + "/wayland-silent";
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    silent_path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 8), 0); // connections wait in the backlog, never read
    std::vector<std::unique_ptr<Process>> fakes;
    for (const char* answers : {"1", "2", "5"}) {
        const std::string path = std::string(dir) + "/wayland-answers-" + answers;
        fakes.push_back(
            std::make_unique<Process>(std::vector<std::string>{FAKE_COMPOSITOR_BINARY, path, "quiet", answers}));
        for (int i = 0; i < 100 && access(path.c_str(), F_OK) != 0; ++i) std::this_thread::sleep_for(20ms);
    }
    const std::string given_up = "rays: run-time error: Wayland compositor: no answer within 2 s\n";

    // All at once, each against its own limit.
    std::vector<std::pair<std::string, std::unique_ptr<Process>>> alone;
    for (const char* compositor : {"wayland-silent", "wayland-answers-1", "wayland-answers-2", "wayland-answers-5"})
        for (const std::vector<std::string>& argv : {std::vector<std::string>{RAYS_BINARY}, {RAYS_BINARY, "--root"}}) {
            // (A background with no output to cover waits for one.)
            if (compositor == std::string("wayland-answers-5") && argv.back() == "--root") continue;
            alone.emplace_back(compositor + (" " + argv.back()),
                               std::make_unique<Process>(argv, std::map<std::string, std::string>{
                                                                   {"XDG_RUNTIME_DIR", dir},
                                                                   {"WAYLAND_DISPLAY", compositor},
                                                                   {"DISPLAY", ""}}));
        }
    for (auto& [what, rays] : alone) {
        SCOPED_TRACE(what);
        EXPECT_EQ(rays->wait_for_exit(5s), 1) << "still waiting for the compositor";
        EXPECT_EQ(rays->stderr_text(), given_up);
    }
    {
        e2e::XSession x;
        for (const char* compositor : {"wayland-silent", "wayland-answers-1", "wayland-answers-2"}) {
            SCOPED_TRACE(compositor);
            auto env = x.env();
            env["XDG_RUNTIME_DIR"] = dir;
            env["WAYLAND_DISPLAY"] = compositor;
            Process rays({RAYS_BINARY}, env), root({RAYS_BINARY, "--root"}, env);
            EXPECT_FALSE(x.wait_for_window("Form1", 10s).empty()) << "no window on X";
            EXPECT_TRUE(rays.running());
            EXPECT_EQ(rays.stderr_text(), "");
            EXPECT_EQ(root.wait_for_exit(5s), 1);
            EXPECT_EQ(root.stderr_text(), given_up);
            rays.signal(SIGTERM);
            EXPECT_EQ(rays.wait_for_exit(2s), 0);
        }
    }
    close(listener);
    fakes.clear();
    std::filesystem::remove_all(dir);
}

// A compositor's protocol error reaches the terminal as one line, its text
// made printable: a newline, an escape sequence and a bell in it neither
// forge a line nor reach the terminal. libwayland turns an error on
// wl_display itself into EINVAL, ENOMEM or EFAULT by its code, and any other
// into EPROTO: each is told with the compositor's text.
TEST(Wayland, ACompositorsErrorIsOneLineInOurWords) {
    char dir[] = "/tmp/rays-error-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string text = "bad\nrays: run-time error: forged line\x1b[31m\a";
    struct Case {
        const char *object, *code, *where;
    };
    for (const Case& c : {Case{"1", "0", "wl_display@1"}, Case{"1", "2", "wl_display@1"},
                          Case{"1", "9", "wl_display@1"}, Case{"2", "5", "wl_registry@2"}}) {
        SCOPED_TRACE(std::string(c.where) + " code " + c.code);
        const std::string name = std::string("wayland-") + c.object + "-" + c.code;
        Process compositor({FAKE_COMPOSITOR_BINARY, std::string(dir) + "/" + name, "error", c.object, c.code, text});
        for (int i = 0; i < 100 && access((std::string(dir) + "/" + name).c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(20ms);
        Process rays({RAYS_BINARY}, {{"XDG_RUNTIME_DIR", dir}, {"WAYLAND_DISPLAY", name}, {"DISPLAY", ""}});
        EXPECT_EQ(rays.wait_for_exit(5s), 1);
        EXPECT_EQ(rays.stderr_text(), std::string("rays: run-time error: Wayland compositor: protocol error ") +
                                          c.code + " on " + c.where +
                                          ": bad\\nrays: run-time error: forged line\\x1B[31m\\x07\n");
    }
    std::filesystem::remove_all(dir);
}
