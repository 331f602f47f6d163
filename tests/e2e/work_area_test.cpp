// The work area, the screen less its panels, as it changes under a running
// window: a panel that comes after the window was maximised, with a window
// manager that arrived after rays (icewm maximises the window before its
// own panel is up), and without any window manager.
#include "e2e/x_session.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;
using e2e::numbers_in;
using e2e::Process;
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
