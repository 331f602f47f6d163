// The window's picture shown as frame callbacks allow: while the compositor
// has not asked for the next frame, damage gathers, and goes out with the
// callback in one commit with the buffer. Nothing is committed before the
// toplevel's first configure.
#pragma once

#include "draw/damage.h"
#include "draw/damage_bands.h"
#include "window/wayland/decorated_toplevel.h"
#include "window/wayland/frame_pacer.h"
#include "window/wayland/shm_buffers.h"
#include "window/wayland/wayland_handles.h"

#include <chrono>

namespace runtime {

class WindowPresenter {
public:
    WindowPresenter(wl_shm* shm, const DecoratedToplevel& toplevel) : m_toplevel(toplevel), m_buffers(shm) {}
    WindowPresenter(const WindowPresenter&) = delete;
    WindowPresenter& operator=(const WindowPresenter&) = delete;

    [[nodiscard]] ShmBuffers& buffers() { return m_buffers; }
    [[nodiscard]] const ShmBuffers& buffers() const { return m_buffers; }
    void present_on(wl_surface* surface) { m_surface = surface; }
    // The window shows `width` x `height` pixels of the picture, which is
    // kept at the largest size the window has had, up to `bound_w` x
    // `bound_h`: a window that shrinks and grows back shows its rays.
    void resize(int width, int height, int bound_w, int bound_h);

    [[nodiscard]] bool visible() const;
    [[nodiscard]] std::chrono::steady_clock::time_point frame_awaited_until() const;
    // When the frame awaited should come, as long after the commit as the
    // last one timed took, and a little more: until then nothing the
    // compositor says is worth a wake of its own. The clock's epoch while
    // none is awaited, or none has been timed yet.
    [[nodiscard]] std::chrono::steady_clock::time_point frame_expected() const;
    // Whether a frame read from now on came just now (FramePacer).
    void time_frames(bool arrived_now) { m_frames.time_frames(arrived_now); }
    void present(const Damage& damage);
    void present_all();
    // The configure was acknowledged: the next commit carries the whole
    // picture at its size, whatever the frame callbacks say.
    void restart();
    // Before the wait: what no tick presented (a configure's answer, damage
    // that waited for the frame) goes out.
    void commit_owed();
    // libdecor asked for a commit of the window's surface.
    void commit_requested();

private:
    using Clock = std::chrono::steady_clock;

    [[nodiscard]] bool owed() const {
        return m_toplevel.configured() && !m_frames.awaiting() && !m_frames.owed().empty();
    }
    void push_whole_picture();
    void commit();

    const DecoratedToplevel& m_toplevel;
    wl_surface* m_surface = nullptr;
    FramePacer m_frames;
    ShmBuffers m_buffers;
    int m_shown_w = 0, m_shown_h = 0; // pixels of the picture the window shows
    DamageBands m_bands;              // what is owed as it is sent
};

} // namespace runtime
