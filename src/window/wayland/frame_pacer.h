// What a surface owes the compositor and the frame it waits for: the
// damage not committed yet, gathered while the compositor has not asked for
// the next frame, and that frame's callback, asked with each commit. Both
// the window and each output of the background show their pictures so.
#pragma once

#include "draw/damage.h"
#include "window/wayland/wayland_handles.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace runtime {

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    FramePacer() = default;
    // The callback's listener holds this object's address.
    FramePacer(const FramePacer&) = delete;
    FramePacer& operator=(const FramePacer&) = delete;

    // Damage on a picture shown `width` x `height` pixels: what lies beyond
    // it is dropped, and past kMaxWaitingRects rectangles the whole of it
    // is owed instead.
    void add(const Damage& damage, int width, int height);
    void add_whole(int width, int height) { m_owed.assign(1, {0, 0, width, height}); }
    [[nodiscard]] const std::vector<PixelRect>& owed() const { return m_owed; }
    // A commit carried what was owed.
    void committed() { m_owed.clear(); }

    // Asks for the frame after the commit that follows.
    void ask(wl_surface* surface);
    [[nodiscard]] bool awaiting() const { return m_callback != nullptr; }
    // The compositor starts afresh (a new configure): no frame is awaited.
    void forget() { m_callback.reset(); }
    [[nodiscard]] Clock::time_point asked() const { return m_asked; }
    // How long frames take from their commit: the last one timed, less a
    // quarter for each that came sooner than that; zero until one is timed.
    [[nodiscard]] Clock::duration took() const { return m_took; }
    // Whether a frame that comes from now on came just now, the connection
    // having woken the program for it, so that how long it took is known. A
    // frame read after a wait that did not watch the connection came at
    // some moment before.
    void time_frames(bool arrived_now) { m_timing = arrived_now; }

private:
    static void done(void* data, wl_callback*, std::uint32_t) noexcept;

    std::vector<PixelRect> m_owed; // rectangle by rectangle
    WlCallback m_callback;
    Clock::time_point m_asked{};
    Clock::duration m_took{};
    bool m_timing = false;
};

} // namespace runtime
