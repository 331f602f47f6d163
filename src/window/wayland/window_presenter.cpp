#include "window/wayland/window_presenter.h"

#include "form/colour.h"

#include <algorithm>
#include <chrono>

namespace runtime {
namespace {

// A frame asked for and not given for this long means the compositor does
// not show the window (minimised, on another workspace, an output off):
// the picture goes on changing and is shown whole when frames come again.
constexpr auto kUnseenAfter = std::chrono::milliseconds(500);

} // namespace

void WindowPresenter::resize(int width, int height, int bound_w, int bound_h) {
    m_shown_w = width;
    m_shown_h = height;
    const Picture kept = m_buffers.picture();
    m_buffers.resize(kept_extent(kept.width, width, bound_w), kept_extent(kept.height, height, bound_h),
                     kBackground | kOpaque);
}

bool WindowPresenter::visible() const {
    if (!m_toplevel.configured() || m_toplevel.suspended()) return false;
    return !m_frames.awaiting() || Clock::now() - m_frames.asked() < kUnseenAfter;
}

std::chrono::steady_clock::time_point WindowPresenter::frame_awaited_until() const {
    if (!m_toplevel.configured() || !m_frames.awaiting()) return {};
    return m_frames.asked() + kUnseenAfter;
}

std::chrono::steady_clock::time_point WindowPresenter::frame_expected() const {
    // A compositor that repaints on its own clock answers a moment sooner or
    // later each time: the margin keeps such a frame from waking the
    // program twice, once for nothing.
    constexpr auto kMargin = std::chrono::milliseconds(1);
    if (!m_toplevel.configured() || !m_frames.awaiting() || m_frames.took() == Clock::duration{}) return {};
    return m_frames.asked() + std::min<Clock::duration>(m_frames.took() + kMargin, kUnseenAfter);
}

void WindowPresenter::present(const Damage& damage) {
    const Picture picture = m_buffers.picture();
    m_frames.add(damage, picture.width, picture.height);
    if (!m_frames.awaiting()) commit();
}

void WindowPresenter::present_all() {
    push_whole_picture();
    if (!m_frames.awaiting()) commit();
}

void WindowPresenter::restart() {
    // It goes out with the ticks this wake draws (present()), or before
    // the next wait.
    push_whole_picture();
    m_frames.forget();
}

void WindowPresenter::commit_owed() {
    if (owed()) commit();
}

void WindowPresenter::commit_requested() {
    // A commit with a buffer is coming anyway: a bare one now would carry
    // an acknowledged configure without a buffer of its size.
    if (m_toplevel.configured() && !owed()) wl_surface_commit(m_surface);
}

void WindowPresenter::push_whole_picture() {
    const Picture picture = m_buffers.picture();
    m_frames.add_whole(picture.width, picture.height);
}

void WindowPresenter::commit() {
    if (!m_toplevel.configured() || m_frames.owed().empty()) return;
    wl_buffer* buffer = m_buffers.hand_over(m_frames.owed(), m_shown_w, m_shown_h);
    if (!buffer) return; // nothing would be left to draw on: the damage waits for a release
    wl_surface_attach(m_surface, buffer, 0, 0);
    // The buffers take what they missed rectangle by rectangle, beyond the
    // window too, but the compositor is told of fewer, larger ones within it.
    for (const PixelRect& r : m_bands.merge(m_frames.owed()))
        if (const PixelRect in = clipped(r, m_shown_w, m_shown_h); !in.empty())
            wl_surface_damage_buffer(m_surface, in.x, in.y, in.w, in.h);
    if (!m_frames.awaiting()) m_frames.ask(m_surface);
    wl_surface_commit(m_surface);
    m_frames.committed();
}

} // namespace runtime
