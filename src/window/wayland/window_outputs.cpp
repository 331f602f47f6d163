/*
 * Binds the viewporter and the fractional scale manager when they are offered, and tracks which
 * outputs the followed surface has entered. From those outputs it derives the scale the picture is
 * drawn at and the frame interval. offer() must see both globals before follow() for the
 * fractional path, which uses the compositor's preferred scale and a viewport. Otherwise the
 * largest integer scale of the entered outputs is set as the buffer scale. Outputs are looked up
 * in the shared WaylandGlobals, and `m_entered` holds their raw proxies, which surface_leave and
 * output_gone remove.
 */
#include "window/wayland/window_outputs.h"

#include "window/wayland/kept_failure.h"

#include <algorithm>

namespace runtime {

void WindowOutputs::offer(wl_registry* registry, std::uint32_t name, std::string_view interface) {
    if (interface == wp_viewporter_interface.name) {
        m_viewporter.reset(static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1)));
    } else if (interface == wp_fractional_scale_manager_v1_interface.name) {
        m_fractional_manager.reset(static_cast<wp_fractional_scale_manager_v1*>(
            wl_registry_bind(registry, name, &wp_fractional_scale_manager_v1_interface, 1)));
    }
}

void WindowOutputs::output_gone(std::uint32_t name) {
    // The entry is erased by proxy while the global still holds it, so `m_entered` keeps no
    // pointer to a destroyed output.
    for (const auto& o : m_globals.outputs())
        if (o->name == name) std::erase(m_entered, o->output.get());
}

void WindowOutputs::follow(wl_surface* surface) {
    m_surface = surface;
    wl_surface_add_listener(surface, &kSurfaceListener, this);
    // With only one of the two globals, the integer buffer-scale path is taken.
    if (m_viewporter && m_fractional_manager) {
        m_viewport.reset(wp_viewporter_get_viewport(m_viewporter.get(), surface));
        m_fractional.reset(wp_fractional_scale_manager_v1_get_fractional_scale(m_fractional_manager.get(), surface));
        wp_fractional_scale_v1_add_listener(m_fractional.get(), &kFractionalListener, this);
    } else {
        // The scale is divided as an integer: with `m_scale120` at 2 × kScaleUnit, the buffer
        // scale is 2.
        wl_surface_set_buffer_scale(surface, m_scale120 / kScaleUnit);
    }
}

void WindowOutputs::show_at(int width, int height) {
    if (m_viewport) wp_viewport_set_destination(m_viewport.get(), width, height);
}

bool WindowOutputs::rescale() {
    const int wanted = wanted_scale120();
    // Without a surface nothing changes, and the scale set by start() stays.
    if (wanted == m_scale120 || !m_surface) return false;
    m_scale120 = wanted;
    // With a viewport the scale takes effect through the destination that show_at() sets, not
    // through the buffer scale.
    if (!m_viewport) wl_surface_set_buffer_scale(m_surface, wanted / kScaleUnit);
    return true;
}

void WindowOutputs::forget_surface() {
    // Both objects belong to the surface and are destroyed here, before the surface itself goes.
    m_fractional.reset();
    m_viewport.reset();
}

void WindowOutputs::surface_enter(void* data, wl_surface*, wl_output* output) noexcept {
    auto* self = static_cast<WindowOutputs*>(data);
    const auto& outputs = self->m_globals.outputs();
    // An output missing from the globals is ignored, and one already entered is not added twice.
    const bool known = std::any_of(outputs.begin(), outputs.end(), [&](const auto& o) { return o->output.get() == output; });
    if (known && std::find(self->m_entered.begin(), self->m_entered.end(), output) == self->m_entered.end())
        kept([&] { self->m_entered.push_back(output); });
}

void WindowOutputs::surface_leave(void* data, wl_surface*, wl_output* output) noexcept {
    // Erasing an output that was never entered does nothing.
    std::erase(static_cast<WindowOutputs*>(data)->m_entered, output);
}

// Before the window is on any output, it is as if it were on all of them.
bool WindowOutputs::on(const WaylandOutput& output) const {
    // With no output entered, every known output counts, so the scale is the largest of all of
    // them.
    return m_entered.empty() || std::find(m_entered.begin(), m_entered.end(), output.output.get()) != m_entered.end();
}

int WindowOutputs::scale() const {
    // The sharpest of the outputs the window is on.
    int scale = 1;
    for (const auto& o : m_globals.outputs())
        if (on(*o)) scale = std::max(scale, o->scale);
    return scale;
}

int WindowOutputs::wanted_scale120() const {
    // The preferred scale is used only once it has arrived (above 0) on a fractional object.
    // Otherwise, it falls back to the integer scale in 120ths.
    if (m_fractional && m_preferred120 > 0) return m_preferred120;
    return scale() * kScaleUnit;
}

std::chrono::nanoseconds WindowOutputs::frame_interval() const {
    int refresh = 0;
    for (const auto& o : m_globals.outputs())
        if (on(*o)) refresh = std::max(refresh, o->refresh_mhz);
    return frame_interval_at(refresh);
}

} // namespace runtime
