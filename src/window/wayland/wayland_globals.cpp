/*
 * Binds the compositor, shared memory and each output of version 2 or more from the registry, and
 * keeps each output's current mode and scale as its listener reports them. The constructor only
 * asks for the globals; they arrive during receive()'s round trip through global(), which hands
 * every other interface to the owner's offered hook. Listeners run inside libwayland's dispatch,
 * so what they throw is kept and raised after it.
 */
#include "window/wayland/wayland_globals.h"

#include "form/status.h"
#include "window/platform.h"
#include "window/wayland/compositor_limits.h"
#include "window/wayland/kept_failure.h"
#include "window/wayland/wayland_connect.h"

#include <algorithm>
#include <utility>

namespace runtime {

WaylandGlobals::WaylandGlobals(wl_display* display, GlobalHooks hooks)
    : m_display(display), m_hooks(std::move(hooks)), m_registry(wl_display_get_registry(display)) {
    // `this` is the listener's data, so the object must stay at its address while the registry
    // lives, which is why copying is deleted.
    wl_registry_add_listener(m_registry.get(), &kRegistryListener, this);
}

void WaylandGlobals::receive() {
    // The registry announces its globals during this round trip; only after it can a missing
    // compositor or wl_shm be told apart from one still to come.
    await_answer(m_display);
    if (!m_compositor || !m_shm)
        throw RuntimeError("Wayland compositor", "offers no wl_compositor of version 4 or no wl_shm");
}

void WaylandGlobals::global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                            std::uint32_t version) noexcept {
    kept([&] {
        auto* self = static_cast<WaylandGlobals*>(data);
        const std::string_view which = interface;
        if (which == wl_compositor_interface.name && version >= 4) {
            self->m_compositor.reset(
                static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4)));
        } else if (which == wl_shm_interface.name) {
            self->m_shm.reset(static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1)));
        } else if (which == wl_output_interface.name && version >= 2) {
            // Each output is held through a pointer so the listener's data stays valid when the
            // vector grows.
            auto output = std::make_unique<WaylandOutput>();
            output->name = name;
            output->output.reset(
                static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2)));
            wl_output_add_listener(output->output.get(), &kOutputListener, output.get());
            self->m_outputs.push_back(std::move(output));
            if (self->m_hooks.output_added) self->m_hooks.output_added(*self->m_outputs.back());
        } else if (self->m_hooks.offered) {
            self->m_hooks.offered(registry, name, which, version);
        }
    });
}

void WaylandGlobals::global_remove(void* data, wl_registry*, std::uint32_t name) noexcept {
    auto* self = static_cast<WaylandGlobals*>(data);
    kept([&] {
        // The hook hears of the removal before the matching output is erased, so it can still look
        // it up by name.
        if (self->m_hooks.removed) self->m_hooks.removed(name);
    });
    std::erase_if(self->m_outputs, [&](const auto& output) { return output->name == name; });
}

void WaylandGlobals::output_mode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
                                 std::int32_t height, std::int32_t refresh) noexcept {
    // Only the current mode counts; the other modes an output lists are ignored.
    if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
    auto* output = static_cast<WaylandOutput*>(data);
    output->refresh_mhz = clamped_refresh_mhz(refresh);
    output->width = clamped_pixel_side(width);
    output->height = clamped_pixel_side(height);
}

void WaylandGlobals::output_scale(void* data, wl_output*, std::int32_t factor) noexcept {
    static_cast<WaylandOutput*>(data)->scale = clamped_scale(factor);
}

std::chrono::nanoseconds frame_interval_at(int refresh_mhz) {
    if (refresh_mhz <= 0) return kUnknownFrameInterval;
    // Millihertz to nanoseconds: 60000 mHz gives 10^12 / 60000 = 16,666,666 ns.
    return std::chrono::nanoseconds(1'000'000'000'000LL / refresh_mhz);
}

} // namespace runtime
