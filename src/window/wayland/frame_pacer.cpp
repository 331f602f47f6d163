#include "window/wayland/frame_pacer.h"

namespace runtime {

void FramePacer::add(const Damage& damage, int width, int height) {
    for (const PixelRect& r : damage)
        if (const PixelRect in = clipped(r, width, height); !in.empty()) m_owed.push_back(in);
    if (m_owed.size() > kMaxWaitingRects) add_whole(width, height);
}

void FramePacer::ask(wl_surface* surface) {
    static constexpr wl_callback_listener kListener{.done = done};
    m_callback.reset(wl_surface_frame(surface));
    wl_callback_add_listener(m_callback.get(), &kListener, this);
    m_asked = Clock::now();
}

void FramePacer::done(void* data, wl_callback*, std::uint32_t) noexcept {
    auto* self = static_cast<FramePacer*>(data);
    // A frame that was there before the connection was watched for it came
    // sooner than expected: the guess shrinks until one is timed again. (A
    // single slow frame at the start had left the program waking 40 ms
    // after each commit under weston, for 20 pictures a second.)
    if (self->m_timing) self->m_took = Clock::now() - self->m_asked;
    else self->m_took = self->m_took * 3 / 4;
    self->m_callback.reset();
}

} // namespace runtime
