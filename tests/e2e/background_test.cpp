// `rays --root` as a live background on X11 leaves the desktop its clicks:
// the window manager's root menu opens over it, whether the window manager
// came before or after it.
#include "e2e/x_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <thread>

using namespace std::chrono_literals;
using e2e::Process;
using e2e::XSession;

namespace {

// How many menus are shown (openbox types its menus as popup menus).
int menus_shown(const XSession& x) {
    const std::string count = x.run(
        "sh -c 'for w in $(xwininfo -root -children | grep -o \"^ *0x[0-9a-f]*\"); do xwininfo -id $w | "
        "grep -q IsViewable && xprop -id $w _NET_WM_WINDOW_TYPE; done | grep -c POPUP_MENU'");
    return std::atoi(count.c_str());
}

// A right-click on the desktop opens the window manager's root menu, and
// leaves the background running.
void expect_root_menu(const XSession& x, Process& background) {
    EXPECT_EQ(menus_shown(x), 0);
    x.run("xdotool mousemove 600 500 click 3 && sleep 0.5");
    EXPECT_EQ(menus_shown(x), 1) << "the right-click did not reach the window manager";
    EXPECT_TRUE(background.running()) << background.stderr_text();
    x.run("xdotool key Escape");
}

} // namespace

// On the bare root, rays asks for none of its presses: openbox, started
// later, can take them for its menu (only one client may).
TEST(X11Background, AWindowManagerArrivingLaterHasTheDesktopsClicks) {
    XSession x(e2e::XSessionOptions{1024, 768, 96, 24, {}, ""});
    Process rays({RAYS_BINARY, "--root"}, x.env());
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(rays.running()) << rays.stderr_text();
    ASSERT_NO_THROW(x.start_window_manager("openbox"));
    expect_root_menu(x, rays);
    rays.signal(SIGTERM);
    EXPECT_EQ(rays.wait_for_exit(1s), 0);
    EXPECT_EQ(rays.stderr_text(), "");
}

// Under a compositing manager rays draws in a desktop window of its own,
// and openbox puts a frame round it as round any other: the frame lets the
// clicks through to the root as the window does.
TEST(X11Background, ADesktopWindowInAFrameLeavesTheDesktopItsClicks) {
    XSession x(1024, 768);
    Process compositor({"picom", "--backend", "xrender", "--no-fading-openclose"}, x.env());
    for (int i = 0; i < 250 && x.run(X_CLIENT_BINARY " owner _NET_WM_CM_S0 || echo no") != ""; ++i)
        std::this_thread::sleep_for(20ms);
    Process rays({RAYS_BINARY, "--root"}, x.env());
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(rays.running()) << rays.stderr_text();
    EXPECT_GT(x.screenshot().count(e2e::kLightGreen, 1024, 768), 1000) << "no rays where picom paints";
    expect_root_menu(x, rays);
    rays.signal(SIGTERM);
    EXPECT_EQ(rays.wait_for_exit(1s), 0);
    EXPECT_EQ(rays.stderr_text(), "");
}
