// When the display begins its frames, from the Present extension: the
// moment of a vblank, which Present's CompleteNotify for a NotifyMSC on the
// window carries. The loop sends each picture kFrameLead before a vblank,
// so that it is shown in that frame; the frames after it are a refresh
// apart. Asked when the window is first followed, then every few seconds,
// as the display's clock and the program's drift apart; nothing waits for
// the answer. Without Present the loop keeps frames of its own.
//
// Present could also pace the pictures themselves, a NotifyMSC a frame
// waking the program at each vblank: measured under Xvfb (bench/x11-pacing)
// that cost the X server a second wake a frame (0.49 to 0.86 % of a core
// against 0.23 to 0.35 % for a timer's frames), more than the program saved
// by waking on its socket (0.22 to 0.32 % against 0.30 to 0.38 %).
#pragma once

#include "window/platform.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>

namespace runtime {

// How long before a vblank a picture goes out, to be shown in its frame.
inline constexpr auto kFrameLead = std::chrono::milliseconds(2);

class VblankClock {
public:
    explicit VblankClock(xcb_connection_t* c);

    // Follows `window`'s display from now on, and asks for its next vblank
    // (a resize asks again at once: the window may have moved).
    void follow(xcb_window_t window);
    // Present's CompleteNotify for our NotifyMSC. False for other events.
    bool handle(const xcb_generic_event_t& event);
    // Asks for a vblank again once the last is old. Called after each wait.
    void refresh(LoopClock::time_point now);

    // A moment by which a picture must go out to be shown at a vblank; the
    // clock's epoch until Present has said one.
    [[nodiscard]] LoopClock::time_point frame_due() const { return m_frame_due; }

private:
    void ask();

    xcb_connection_t* m_c;
    int m_present = -1; // the extension's major opcode, where the server has it
    xcb_window_t m_window = 0;
    std::uint32_t m_event_id = 0;
    bool m_asked = false;
    LoopClock::time_point m_asked_at{}, m_frame_due{};
};

} // namespace runtime
