/*
 * Keeps one output's background layer surface. cover creates the surface and makes a first commit
 * without a buffer. The compositor's configure callback records the size and serial, and
 * follow_configure acknowledges them after the dispatch. present, present_all and commit_owed feed
 * damage to the FramePacer and commit the shared picture's top-left corner only while no frame is
 * awaited. The buffer is recreated when the pixel size changes or after drop_buffer.
 */
#include "window/wayland/background_screen.h"

#include "window/wayland/compositor_limits.h"

#include <limits>

namespace runtime {

void BackgroundScreen::cover(wl_compositor* compositor, zwlr_layer_shell_v1* shell) {
    m_surface.reset(wl_compositor_create_surface(compositor));
    m_layer.reset(zwlr_layer_shell_v1_get_layer_surface(shell, m_surface.get(), m_output.output.get(),
                                                        ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, "rays"));
    zwlr_layer_surface_v1_add_listener(m_layer.get(), &kLayerListener, this);
    zwlr_layer_surface_v1_set_size(m_layer.get(), 0, 0); // the output's, as the anchors say
    zwlr_layer_surface_v1_set_anchor(m_layer.get(),
                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_exclusive_zone(m_layer.get(), -1); // under panels, not beside them
    zwlr_layer_surface_v1_set_keyboard_interactivity(m_layer.get(), 0);
    wl_region* opaque = wl_compositor_create_region(compositor);
    // A region as large as an int allows, so the whole surface counts as opaque at whatever size
    // is configured.
    wl_region_add(opaque, 0, 0, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max());
    wl_surface_set_opaque_region(m_surface.get(), opaque);
    wl_region_destroy(opaque);
    // A background takes no input: clicks on it are the desktop's.
    wl_region* no_input = wl_compositor_create_region(compositor);
    wl_surface_set_input_region(m_surface.get(), no_input);
    wl_region_destroy(no_input);
    wl_surface_commit(m_surface.get()); // no buffer: the compositor answers with a configure
}

// Only records what arrived: the acknowledgement waits for follow_configure. Each side is clamped
// by clamped_side, so a width of 100000 becomes 32768.
void BackgroundScreen::configure(void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t width,
                                 std::uint32_t height) noexcept {
    auto* self = static_cast<BackgroundScreen*>(data);
    self->m_serial = serial;
    self->m_width = clamped_side(width);
    self->m_height = clamped_side(height);
    self->m_reconfigured = true;
}

bool BackgroundScreen::follow_configure() {
    // Compared before m_scale is updated, so a change of output scale is noticed exactly once.
    const bool rescaled = m_scale != m_output.scale;
    m_scale = m_output.scale;
    if (m_reconfigured) {
        m_reconfigured = false;
        zwlr_layer_surface_v1_ack_configure(m_layer.get(), m_serial);
        // A zero side leaves the screen unconfigured, and present, present_all and commit then do
        // nothing.
        m_configured = m_width > 0 && m_height > 0;
    } else if (!rescaled) {
        // Neither a configure nor a scale change: nothing needs showing again.
        return false;
    }
    m_frames.forget();
    push_whole();
    return true;
}

void BackgroundScreen::drop_buffer() {
    m_buffer.reset();
    push_whole();
}

void BackgroundScreen::present(const Damage& damage, wl_shm_pool* pool, const Picture& picture) {
    if (!m_configured) return;
    m_frames.add(damage, pixels_w(), pixels_h());
    // While a frame is awaited, the damage only accumulates, and commit_owed sends it once the
    // frame has come.
    if (!m_frames.awaiting()) commit(pool, picture);
}

void BackgroundScreen::present_all(wl_shm_pool* pool, const Picture& picture) {
    if (!m_configured) return;
    push_whole();
    if (!m_frames.awaiting()) commit(pool, picture);
}

void BackgroundScreen::commit_owed(wl_shm_pool* pool, const Picture& picture) {
    if (m_configured && !m_frames.awaiting() && !m_frames.owed().empty()) commit(pool, picture);
}

void BackgroundScreen::commit(wl_shm_pool* pool, const Picture& picture) {
    if (!m_configured || m_frames.owed().empty() || !pool) return;
    // The output's corner of the picture; an output larger than the
    // picture (not yet fitted) waits for it.
    const int w = pixels_w(), h = pixels_h();
    // For example, an output of 1920x1080 at scale 2 needs 3840x2160; a 2560x1440 picture is too
    // small, so nothing is committed yet.
    if (w > picture.width || h > picture.height) return;
    if (!m_buffer || m_buffer_w != w || m_buffer_h != h) {
        // Offset 0 with the picture's stride makes the buffer a view of the top-left w by h pixels
        // of the pool; it is reused while that size holds.
        m_buffer.reset(wl_shm_pool_create_buffer(pool, 0, w, h, picture.stride, WL_SHM_FORMAT_XRGB8888));
        m_buffer_w = w;
        m_buffer_h = h;
    }
    wl_surface* surface = m_surface.get();
    // Set on every commit so that a scale taken in follow_configure reaches the compositor.
    wl_surface_set_buffer_scale(surface, m_scale);
    wl_surface_attach(surface, m_buffer.get(), 0, 0);
    for (const PixelRect& r : m_frames.owed()) wl_surface_damage_buffer(surface, r.x, r.y, r.w, r.h);
    // The frame is asked for before the commit, so that this very commit carries the request.
    m_frames.ask(surface);
    wl_surface_commit(surface);
    m_frames.committed();
}

} // namespace runtime
