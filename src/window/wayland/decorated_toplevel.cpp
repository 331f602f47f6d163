#include "window/wayland/decorated_toplevel.h"

#include "window/wayland/compositor_limits.h"
#include "window/wayland/libdecor_start.h"
#include "window/wayland/wayland_connect.h"
#include "window/wayland/wayland_failure.h"

#include <string>

namespace runtime {

DecoratedToplevel::DecoratedToplevel(wl_display* display, Libdecor decor, bool fullscreen)
    : m_display(display), m_decor(std::move(decor)), m_fullscreen(fullscreen) {
    // libdecor's globals, so that a frame has its xdg_toplevel at once.
    try {
        await_answer(display);
        raise_decor_failure();
    } catch (...) {
        leave_libdecor();
        throw;
    }
}

void DecoratedToplevel::leave_libdecor() {
    // libdecor 0.1 faults when it is destroyed before the window is set up
    // on a compositor that stopped answering: it is left as it is, for the
    // program's end or its going on with X.
    (void)m_frame.release();
    (void)m_decor.release();
}

DecoratedToplevel::~DecoratedToplevel() {
    m_frame.reset();
    m_decor.reset();
}

void DecoratedToplevel::dispatch() {
    const int dispatched = libdecor_dispatch(m_decor.get(), 0);
    check_dispatch(m_display, wl_display_get_error(m_display) != 0 ? -1 : dispatched);
    raise_decor_failure();
    if (m_shown && !m_state_applied) apply_state();
}

void DecoratedToplevel::decorate(wl_surface* surface, std::string_view caption, std::string_view app_id, int width,
                                 int height) {
    m_restored_w = width;
    m_restored_h = height;
    static libdecor_frame_interface frame_interface = [] {
        libdecor_frame_interface i{};
        i.configure = configure;
        i.close = close;
        i.commit = commit_requested;
        i.dismiss_popup = dismiss_popup;
        return i;
    }();
    m_frame.reset(libdecor_decorate(m_decor.get(), surface, &frame_interface, this));
    if (!m_frame) throw RuntimeError("Wayland compositor", "libdecor cannot decorate the window");
    const std::string title(caption), id(app_id);
    libdecor_frame_set_title(m_frame.get(), title.c_str());
    libdecor_frame_set_app_id(m_frame.get(), id.c_str());
}

Status DecoratedToplevel::set_state(int state) {
    if (state != kNormal && state != kMinimised && state != kMaximised) return Status::failure("unknown window state");
    m_state = state;
    m_state_applied = false;
    if (m_shown) apply_state();
    return Status::ok();
}

void DecoratedToplevel::apply_state() {
    // libdecor's frame has its toplevel once libdecor is ready; asking for a
    // state before that would touch a null one.
    if (m_state_applied || !libdecor_frame_get_xdg_toplevel(m_frame.get())) return;
    // A window is first shown as it is asked to be, never minimised: that
    // waits for the first configure.
    if (m_state == kMinimised && !m_configured) return;
    m_state_applied = true;
    if (m_fullscreen && m_state != kMinimised) {
        libdecor_frame_set_fullscreen(m_frame.get(), nullptr); // the output the compositor chooses
        return;
    }
    switch (m_state) {
    case kMaximised: libdecor_frame_set_maximized(m_frame.get()); break;
    case kMinimised: libdecor_frame_set_minimized(m_frame.get()); break;
    default:
        if (m_shown && m_configured) libdecor_frame_unset_maximized(m_frame.get());
        break;
    }
}

void DecoratedToplevel::map() {
    m_shown = true;
    apply_state(); // before the map, so that the first configure is maximised
    libdecor_frame_map(m_frame.get());
}

void DecoratedToplevel::configure(libdecor_frame* frame, libdecor_configuration* configuration,
                                  void* data) noexcept {
    auto* self = static_cast<DecoratedToplevel*>(data);
    int w = 0, h = 0;
    if (!libdecor_configuration_get_content_size(configuration, frame, &w, &h) || w <= 0 || h <= 0) {
        // The compositor leaves the size to us: the restored one.
        w = self->m_restored_w;
        h = self->m_restored_h;
    }
    w = clamped_side(w);
    h = clamped_side(h);
    auto commit_size = [&](libdecor_configuration* acknowledged) {
        libdecor_state* state = libdecor_state_new(w, h);
        libdecor_frame_commit(frame, state, acknowledged);
        libdecor_state_free(state);
    };
    commit_size(configuration);
    // libdecor 0.1.1 counts its title bar only once the decorations are
    // up: at the first configure the content size includes it, and a
    // maximised window would claim more than the compositor gave it.
    if (int fit_w = 0, fit_h = 0; libdecor_configuration_get_content_size(configuration, frame, &fit_w, &fit_h) &&
                                  (fit_w != w || fit_h != h)) {
        w = clamped_side(fit_w);
        h = clamped_side(fit_h);
        commit_size(nullptr);
    }
    self->m_width = w;
    self->m_height = h;
#ifdef RAYS_LIBDECOR_SUSPENDED
    libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
    if (libdecor_configuration_get_window_state(configuration, &state))
        self->m_suspended = (state & LIBDECOR_WINDOW_STATE_SUSPENDED) != 0;
#endif
    self->m_configured = true;
    self->m_reconfigured = true;
}

} // namespace runtime
