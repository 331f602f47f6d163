// The refresh of the display the window is on, from RandR: the mode of the
// CRTC that shows most of the window. Nothing here waits for the server:
// what it asks (RandR's version, the screen's CRTCs and modes, the window's
// place on the root) is answered on a later wake, and until then the
// screen's rate as RandR 1.0 gave it at the start stands, or 60 Hz. A CRTC
// that changes (a mode set, a monitor plugged in) says so in RandR's
// events, and everything is asked again; a window that moves or is resized
// has its place asked again.
#pragma once

#include "draw/damage.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace runtime {

// A mode's timing as RandR gives it: the pixel clock in Hz, the totals with
// blanking, and its flags (interlaced, double scan).
struct ModeTiming {
    std::uint32_t dot_clock = 0;
    std::uint16_t htotal = 0, vtotal = 0;
    std::uint32_t flags = 0;
};

// Time between two frames of a mode; none where the server gives no timing
// (Xvfb's modes have none).
std::optional<std::chrono::nanoseconds> frame_interval_of(const ModeTiming& mode);

// Where a CRTC shows on the root, and its mode's frame interval.
struct CrtcShown {
    PixelRect area;
    std::optional<std::chrono::nanoseconds> frame_interval;
};

// The frame interval of the CRTC that shows most of `window`, the first of
// equals; none where no CRTC shows any of it, or that one's mode says none.
std::optional<std::chrono::nanoseconds> frame_interval_under(const PixelRect& window,
                                                             const std::vector<CrtcShown>& crtcs);

class OutputRefresh {
public:
    // `fallback`: the interval until RandR answers, and where it cannot.
    OutputRefresh(xcb_connection_t* c, xcb_window_t root, std::chrono::nanoseconds fallback);

    // Follows `window`, `width` x `height` pixels, from now on.
    void follow(xcb_window_t window, int width, int height);
    // RandR's events: a CRTC or the screen changed. False for others.
    bool handle(const xcb_generic_event_t& event);
    // The window was configured: its place is asked again.
    void window_configured(int width, int height);
    // After the events: takes what has been answered.
    void take_answers();

    [[nodiscard]] std::chrono::nanoseconds frame_interval() const { return m_frame_interval; }

private:
    void ask_screen();
    void ask_place();
    void take_version();
    void take_screen();
    void take_crtcs();
    void take_place();
    void choose();

    xcb_connection_t* m_c;
    xcb_window_t m_root;
    xcb_window_t m_window = 0;
    std::chrono::nanoseconds m_fallback, m_frame_interval;
    int m_notify_event = -1; // RandR's first event code, once its version is known
    // The requests whose replies are still to come.
    std::optional<unsigned int> m_version_asked, m_screen_asked, m_place_asked;
    std::vector<unsigned int> m_crtcs_asked;
    std::unordered_map<std::uint32_t, std::optional<std::chrono::nanoseconds>> m_modes; // by mode id
    std::vector<CrtcShown> m_crtcs;
    PixelRect m_place{};
};

} // namespace runtime
