/*
 * Works out the window's frame interval from RandR without ever blocking: follow() asks for
 * RandR's version, take_version() then subscribes to screen and CRTC changes and asks for the
 * screen's resources and the window's place, take_screen() turns the modes into intervals and asks
 * for each CRTC, and take_crtcs() and take_place() fill in where CRTCs and the window lie. Each
 * pending request is held as a sequence number that take_answers() polls on every wake. After
 * every answer, choose() picks the interval, falling back to the one given at construction.
 */
#include "window/x11/output_refresh.h"

#include "window/x11/x11_connection.h"

#include <xcb/randr.h>
#include <xcb/xcbext.h> // xcb_poll_for_reply

#include <algorithm>

namespace runtime {
namespace {

// Takes the reply to `asked` if it has come: the reply, or null for an
// error (a CRTC that went meanwhile). False while it is still to come.
template <typename Reply> bool take_reply(xcb_connection_t* c, std::optional<unsigned int>& asked, XcbReply<Reply>& out) {
    // Nothing asked: nothing to take, and `out` is left as it was.
    if (!asked) return false;
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (!xcb_poll_for_reply(c, *asked, &reply, &error)) return false;
    // An error ends the request as a reply would; only its absence is kept, as a null `out`.
    std::free(error);
    asked.reset();
    out.reset(static_cast<Reply*>(reply));
    return true;
}

// A request dropped while still pending has its reply discarded, so xcb does not keep it.
void forget(xcb_connection_t* c, std::optional<unsigned int>& asked) {
    if (asked) xcb_discard_reply(c, *asked);
    asked.reset();
}

// Rectangles that only touch or lie apart give a negative or zero side, hence an overlap of 0.
long overlap(const PixelRect& a, const PixelRect& b) {
    const long w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const long h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

} // namespace

// Example: 1920x1080 at 60 Hz has htotal 2200, vtotal 1125 and a 148.5 MHz clock, so 2,475,000
// pixels take 0.0166667 s, which rounds to 16,666,667 ns.
std::optional<std::chrono::nanoseconds> frame_interval_of(const ModeTiming& mode) {
    // As xrandr reckons a mode's rate: a double-scanned mode sends each
    // line twice, an interlaced one a frame in two fields.
    double lines = mode.vtotal;
    if (mode.flags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN) lines *= 2;
    if (mode.flags & XCB_RANDR_MODE_FLAG_INTERLACE) lines /= 2;
    const double pixels = lines * mode.htotal;
    if (mode.dot_clock == 0 || pixels <= 0) return std::nullopt;
    const double seconds = pixels / mode.dot_clock;
    // Anything outside 1 to 1000 Hz is not a display's timing.
    if (seconds < 0.001 || seconds > 1.0) return std::nullopt;
    return std::chrono::nanoseconds(static_cast<long long>(seconds * 1e9 + 0.5));
}

std::optional<std::chrono::nanoseconds> frame_interval_under(const PixelRect& window,
                                                             const std::vector<CrtcShown>& crtcs) {
    // Only a strictly larger area replaces the choice, so of equal overlaps the first wins, and a
    // CRTC showing none of the window is never chosen.
    const CrtcShown* most = nullptr;
    long most_area = 0;
    for (const CrtcShown& crtc : crtcs)
        if (const long area = overlap(window, crtc.area); area > most_area) {
            most = &crtc;
            most_area = area;
        }
    return most ? most->frame_interval : std::nullopt;
}

OutputRefresh::OutputRefresh(xcb_connection_t* c, xcb_window_t root, std::chrono::nanoseconds fallback)
    : m_c(c), m_root(root), m_fallback(fallback), m_frame_interval(fallback) {}

void OutputRefresh::follow(xcb_window_t window, int width, int height) {
    m_window = window;
    m_place = {0, 0, width, height};
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(m_c, &xcb_randr_id);
    // CRTCs and their modes came with RandR 1.2; the current resources,
    // which do not probe the monitors, with 1.3.
    if (randr && randr->present) m_version_asked = xcb_randr_query_version(m_c, 1, 3).sequence;
}

bool OutputRefresh::handle(const xcb_generic_event_t& event) {
    // Until take_version() has seen 1.3 or later, RandR events are not ours to claim.
    if (m_notify_event < 0) return false;
    const int type = event.response_type & 0x7F;
    if (type != m_notify_event + XCB_RANDR_SCREEN_CHANGE_NOTIFY && type != m_notify_event + XCB_RANDR_NOTIFY)
        return false;
    ask_screen();
    return true;
}

void OutputRefresh::window_configured(int width, int height) {
    m_place.w = width;
    m_place.h = height;
    ask_place();
}

void OutputRefresh::ask_screen() {
    if (m_notify_event < 0) return;
    // Replies to the old screen's requests are discarded, so CRTCs of a past configuration never
    // mix with the new ones.
    forget(m_c, m_screen_asked);
    for (const unsigned int asked : m_crtcs_asked) xcb_discard_reply(m_c, asked);
    m_crtcs_asked.clear();
    m_screen_asked = xcb_randr_get_screen_resources_current(m_c, m_root).sequence;
}

void OutputRefresh::ask_place() {
    if (!m_window) return;
    forget(m_c, m_place_asked);
    // However deep a window manager's frame nests it.
    m_place_asked = xcb_translate_coordinates(m_c, m_window, m_root, 0, 0).sequence;
}

void OutputRefresh::take_answers() {
    take_version();
    take_screen();
    take_crtcs();
    take_place();
}

void OutputRefresh::take_version() {
    XcbReply<xcb_randr_query_version_reply_t> version;
    if (!take_reply(m_c, m_version_asked, version) || !version) return;
    if (version->major_version < 1 || (version->major_version == 1 && version->minor_version < 3)) return;
    // Set only once the version is known to be 1.3 or later, which also makes ask_screen() do
    // anything at all.
    m_notify_event = xcb_get_extension_data(m_c, &xcb_randr_id)->first_event;
    xcb_randr_select_input(m_c, m_root, XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
    ask_screen();
    ask_place();
}

void OutputRefresh::take_screen() {
    XcbReply<xcb_randr_get_screen_resources_current_reply_t> screen;
    if (!take_reply(m_c, m_screen_asked, screen) || !screen) return;
    m_modes.clear();
    const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(screen.get());
    for (int i = 0; i < xcb_randr_get_screen_resources_current_modes_length(screen.get()); ++i)
        m_modes[modes[i].id] = frame_interval_of({modes[i].dot_clock, modes[i].htotal, modes[i].vtotal,
                                                  modes[i].mode_flags});
    // With the CRTC list emptied, choose() falls back until the CRTC replies below come in.
    m_crtcs.clear();
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(screen.get());
    for (int i = 0; i < xcb_randr_get_screen_resources_current_crtcs_length(screen.get()); ++i)
        m_crtcs_asked.push_back(xcb_randr_get_crtc_info(m_c, crtcs[i], screen->config_timestamp).sequence);
    choose();
}

void OutputRefresh::take_crtcs() {
    bool taken = false;
    while (!m_crtcs_asked.empty()) {
        // A copy, so take_reply() resets it and not the queue; the entry is erased only once
        // answered.
        std::optional<unsigned int> asked = m_crtcs_asked.front();
        XcbReply<xcb_randr_get_crtc_info_reply_t> crtc;
        // Replies come in request order, so the first one still to come ends the loop.
        if (!take_reply(m_c, asked, crtc)) break;
        m_crtcs_asked.erase(m_crtcs_asked.begin());
        taken = true;
        // An error (the CRTC went meanwhile), no mode or an empty size: the CRTC shows nothing and
        // is left out.
        if (!crtc || crtc->mode == XCB_NONE || crtc->width == 0 || crtc->height == 0) continue; // off
        const auto mode = m_modes.find(crtc->mode);
        m_crtcs.push_back({{crtc->x, crtc->y, crtc->width, crtc->height},
                           mode != m_modes.end() ? mode->second : std::nullopt});
    }
    if (taken) choose();
}

void OutputRefresh::take_place() {
    XcbReply<xcb_translate_coordinates_reply_t> place;
    // Only the position comes from here; the size is the one follow() or window_configured() gave.
    if (!take_reply(m_c, m_place_asked, place) || !place) return;
    m_place.x = place->dst_x;
    m_place.y = place->dst_y;
    choose();
}

void OutputRefresh::choose() {
    m_frame_interval = frame_interval_under(m_place, m_crtcs).value_or(m_fallback);
}

} // namespace runtime
