#include "window/x11/vblank_clock.h"

#include <xcb/present.h>

namespace runtime {
namespace {

// Long enough that asking costs nothing, short enough that clocks apart by
// a few parts in a thousand stay within a fraction of the lead.
constexpr auto kAskEvery = std::chrono::seconds(5);

} // namespace

VblankClock::VblankClock(xcb_connection_t* c) : m_c(c) {
    const xcb_query_extension_reply_t* present = xcb_get_extension_data(c, &xcb_present_id);
    if (present && present->present) m_present = present->major_opcode;
}

void VblankClock::follow(xcb_window_t window) {
    if (m_present < 0) return;
    // A new picture for the same window (a resize) needs no new selection:
    // each would add the server an event context, and the program a copy
    // of every notification.
    if (window != m_window) {
        // The version is said before anything else is asked; its reply says
        // nothing that the events do not.
        if (m_event_id == 0) xcb_discard_reply(m_c, xcb_present_query_version(m_c, 1, 0).sequence);
        m_window = window;
        m_event_id = xcb_generate_id(m_c);
        xcb_present_select_input(m_c, m_event_id, window, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
    }
    if (!m_asked) ask();
}

void VblankClock::ask() {
    // The next vblank, whatever its count.
    xcb_present_notify_msc(m_c, m_window, 0, 0, 1, 0);
    m_asked = true;
    m_asked_at = LoopClock::now();
}

bool VblankClock::handle(const xcb_generic_event_t& event) {
    if (m_present < 0 || (event.response_type & 0x7F) != XCB_GE_GENERIC) return false;
    const auto& notify = reinterpret_cast<const xcb_present_complete_notify_event_t&>(event);
    if (notify.extension != m_present || notify.event_type != XCB_PRESENT_EVENT_COMPLETE_NOTIFY ||
        notify.event != m_event_id)
        return false;
    m_asked = false;
    // Present's clock is the monotonic one, in microseconds, as the loop's
    // is; a server that says 0 knows no vblank.
    if (notify.kind == XCB_PRESENT_COMPLETE_KIND_NOTIFY_MSC && notify.ust != 0)
        m_frame_due = LoopClock::time_point(std::chrono::microseconds(notify.ust)) - kFrameLead;
    return true;
}

void VblankClock::refresh(LoopClock::time_point now) {
    if (m_window && !m_asked && now - m_asked_at >= kAskEvery) ask();
}

} // namespace runtime
