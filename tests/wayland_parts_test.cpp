// The Wayland platform's parts that a test reaches without a compositor:
// the bounds on what a compositor says, and listeners that fail inside
// libwayland, on a connection to a socket the test writes the compositor's
// side of.
#include "form/status.h"
#include "wayland_wire.h"
#include "window/wayland/compositor_limits.h"
#include "window/wayland/wayland_globals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace runtime;

// A scale of 2^31, a side of 2^31 - 1, a rate of 2 GHz: each is brought
// within what the pixel arithmetic holds, and what a real display says
// passes as it is.
TEST(CompositorLimits, HostileValuesAreBoundedAndRealOnesKept) {
    constexpr auto kMax32 = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin32 = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(clamped_scale(kMax32), kMaxScale);
    EXPECT_EQ(clamped_scale(kMin32), 1);
    EXPECT_EQ(clamped_scale(3), 3);
    EXPECT_EQ(clamped_scale120(std::numeric_limits<std::uint32_t>::max()), kMaxScale120);
    EXPECT_EQ(clamped_scale120(0x80000000u), kMaxScale120); // negative as an int
    EXPECT_EQ(clamped_scale120(0), kMinScale120);
    EXPECT_EQ(clamped_scale120(150), 150); // 1.25
    EXPECT_EQ(clamped_side(std::numeric_limits<std::uint32_t>::max()), kMaxSurfaceSide);
    EXPECT_EQ(clamped_side(-5), 0);
    EXPECT_EQ(clamped_side(1920), 1920);
    EXPECT_EQ(clamped_pixel_side(kMax32), kMaxPixelSide);
    EXPECT_EQ(clamped_refresh_mhz(kMax32), kMaxRefreshMhz);
    EXPECT_EQ(clamped_refresh_mhz(-1), 0);
    EXPECT_EQ(clamped_refresh_mhz(59'951), 59'951);
    EXPECT_EQ(frame_interval_at(clamped_refresh_mhz(kMax32)), std::chrono::milliseconds(1));

    // Surface coordinates to pixels: rounded, and never past the largest
    // side, however large the length and the scale.
    EXPECT_EQ(surface_to_pixels(1001, 150), 1251);
    EXPECT_EQ(surface_to_pixels(kMax32, kMaxScale120), kMaxPixelSide);
    EXPECT_EQ(surface_to_pixels(kMaxSurfaceSide, kMaxScale120), kMaxPixelSide);
    EXPECT_EQ(surface_to_pixels(-kMax32, kMaxScale120), 0);
}

namespace {

// A client connection whose compositor's side is a socket the test writes.
struct WrittenCompositor {
    int ours = -1;
    wl_display* display = nullptr;

    WrittenCompositor() {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
        ours = fds[0];
        display = wl_display_connect_to_fd(fds[1]); // takes the descriptor
    }
    ~WrittenCompositor() {
        if (display) wl_display_disconnect(display);
        if (ours >= 0) close(ours);
    }
    void send(const wire::Message& message) const {
        const std::vector<std::uint32_t> words = message.words();
        ASSERT_EQ(write(ours, words.data(), words.size() * 4), static_cast<ssize_t>(words.size() * 4));
    }
};

} // namespace

// A listener that throws (here the hook a registry global is offered to)
// does not unwind through libwayland: the dispatch goes on to the events
// after it, and the failure is raised once libwayland has returned.
TEST(WaylandListeners, AFailureIsCarriedOutOfTheDispatchAndRaisedAfter) {
    for (const bool out_of_memory : {false, true}) {
        SCOPED_TRACE(out_of_memory ? "bad_alloc" : "RuntimeError");
        WrittenCompositor compositor;
        ASSERT_NE(compositor.display, nullptr);
        std::vector<std::string> offered;
        WaylandGlobals globals(compositor.display,
                               {.offered =
                                    [&](wl_registry*, std::uint32_t, std::string_view interface, std::uint32_t) {
                                        offered.emplace_back(interface);
                                        if (offered.size() > 1) return;
                                        if (out_of_memory) throw std::bad_alloc();
                                        throw RuntimeError("test", "the first global");
                                    },
                                .output_added = {},
                                .removed = {}});
        // The registry is the connection's first object after wl_display,
        // the sync that waits for the globals its second.
        constexpr std::uint32_t kRegistry = 2, kSync = 3;
        compositor.send(wire::global(kRegistry, 1, "rays_test_first", 1));
        compositor.send(wire::global(kRegistry, 2, "rays_test_second", 1));
        compositor.send(wire::callback_done(kSync));
        if (out_of_memory) {
            EXPECT_THROW(globals.receive(), std::bad_alloc);
        } else {
            try {
                globals.receive();
                ADD_FAILURE() << "the failure was lost";
            } catch (const RuntimeError& e) {
                EXPECT_STREQ(e.what(), "test: the first global");
            }
        }
        EXPECT_EQ(offered, (std::vector<std::string>{"rays_test_first", "rays_test_second"}));
    }
}
