// What arrives after the window: a window manager, which takes the window
// on as it asked to be; and the work area, the screen less its panels, as
// it changes under a running window: a panel that comes after the window
// was maximised, with a window manager that arrived after rays (icewm
// maximises the window before its own panel is up), and without any window
// manager.
#include "e2e/x_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using namespace std::chrono_literals;
using e2e::numbers_in;
using e2e::Process;
using e2e::Screenshot;
using e2e::XSession;

namespace {

// The window's client area and the work area, each as x, y, width, height,
// once the client lies within the work area or after `limit`.
std::pair<std::vector<long>, std::vector<long>> settle(const XSession& x, const std::string& window,
                                                        std::chrono::milliseconds limit) {
    std::vector<long> client, area;
    for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
        client = numbers_in(x.run("xwininfo -id " + window + " | grep -E 'Absolute|Width|Height' | cut -d: -f2"));
        area = numbers_in(x.run("xprop -root _NET_WORKAREA | cut -d= -f2"));
        area.resize(4);
        if (client.size() == 4 && client[1] >= area[1] && client[1] + client[3] <= area[1] + area[3]) break;
        std::this_thread::sleep_for(50ms);
    }
    return {client, area};
}

} // namespace

TEST(WorkArea, APanelThatComesLaterIsNotCovered) {
    XSession x(e2e::XSessionOptions{1280, 800, 96, 24, {}, ""});
    Process rays({RAYS_BINARY}, x.env());
    const std::string window = x.wait_for_window("Form1", 10s);
    ASSERT_FALSE(window.empty()) << rays.stderr_text();

    // No window manager: the window covers the work area by itself.
    x.run("xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA '0, 40, 1280, 760'");
    auto [client, area] = settle(x, window, 3s);
    EXPECT_EQ(client, (std::vector<long>{0, 40, 1280, 760}));

    // icewm, and then its panel at the bottom.
    Process icewm({"icewm"}, x.env());
    std::this_thread::sleep_for(2s);
    std::tie(client, area) = settle(x, window, 5s);
    ASSERT_EQ(client.size(), 4u);
    EXPECT_LT(area[3], 800) << "icewm's panel took no room";
    EXPECT_GE(client[1], area[1]);
    EXPECT_LE(client[1] + client[3], area[1] + area[3]) << "the window lies under the panel";
    EXPECT_GT(client[3], area[3] * 9 / 10) << "not maximised";
    EXPECT_TRUE(rays.running()) << rays.stderr_text();
}

// Desktop sessions start programs and the window manager in either order.
// Without one, the window covers the work area and `--fullscreen` the whole
// screen by themselves; openbox, started a second later, takes them on
// maximised and full screen, each frame within the screen; a full-screen
// window opened under it is full screen from its first map.
TEST(WindowManagers, MaximisedAndFullScreenBeforeAndAfterOneArrives) {
    XSession x(e2e::XSessionOptions{1024, 768, 96, 24, {}, ""});
    auto start = [&](std::vector<std::string> argv) {
        auto p = std::make_unique<Process>(argv, x.env());
        std::string id;
        for (int i = 0; i < 250 && id.empty(); ++i, std::this_thread::sleep_for(20ms))
            id = x.run("xdotool search --pid " + std::to_string(p->pid()) + " 2>/dev/null | head -n 1");
        EXPECT_FALSE(id.empty()) << p->stderr_text();
        return std::pair(std::move(p), id.substr(0, id.find('\n')));
    };
    auto geometry = [&](const std::string& id) {
        return numbers_in(x.run("xwininfo -id " + id + " | grep -E 'Absolute|Width|Height' | cut -d: -f2"));
    };
    auto state = [&](const std::string& id) { return x.run("xprop -id " + id + " _NET_WM_STATE"); };
    const std::vector<long> screen{0, 0, 1024, 768};

    auto [maximised, m] = start({RAYS_BINARY});
    auto [full, f] = start({RAYS_BINARY, "--fullscreen"});
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(geometry(m), screen);
    EXPECT_EQ(geometry(f), screen);
    const Screenshot shot = x.screenshot();
    EXPECT_GT(shot.count(e2e::kLightGreen, 1024, 768), 1000); // the full-screen window's rays, at the top

    x.start_window_manager("openbox");
    std::string m_state, f_state;
    for (int i = 0; i < 100 && (m_state.find("MAXIMIZED_HORZ") == std::string::npos ||
                                f_state.find("FULLSCREEN") == std::string::npos); ++i) {
        std::this_thread::sleep_for(20ms);
        m_state = state(m);
        f_state = state(f);
    }
    EXPECT_NE(m_state.find("_NET_WM_STATE_MAXIMIZED_VERT, _NET_WM_STATE_MAXIMIZED_HORZ"), std::string::npos);
    EXPECT_NE(f_state.find("_NET_WM_STATE_FULLSCREEN"), std::string::npos) << f_state;
    std::this_thread::sleep_for(300ms);
    const std::vector<long> extents = numbers_in(x.run("xprop -id " + m + " _NET_FRAME_EXTENTS"));
    ASSERT_EQ(extents.size(), 4u);
    const std::vector<long> client = geometry(m);
    EXPECT_EQ(client[1] - extents[2], 0);
    EXPECT_EQ(client[2] + extents[0] + extents[1], 1024);
    EXPECT_EQ(client[3] + extents[2] + extents[3], 768); // the frame within the screen
    EXPECT_EQ(geometry(f), screen);

    full->signal(SIGTERM);
    EXPECT_EQ(full->wait_for_exit(1s), 0);
    auto [later, l] = start({RAYS_BINARY, "--fullscreen"});
    EXPECT_NE(state(l).find("_NET_WM_STATE_FULLSCREEN"), std::string::npos);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(geometry(l), screen);
    EXPECT_EQ(x.run("xprop -id " + l + " _NET_FRAME_EXTENTS"), "_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0\n");
    x.run("xdotool mousemove 1000 700 click 3");
    EXPECT_EQ(later->wait_for_exit(1s), 0);
    EXPECT_TRUE(maximised->running());
}
