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
    if (self->m_timing) self->m_took = Clock::now() - self->m_asked;
    self->m_callback.reset();
}

} // namespace runtime
