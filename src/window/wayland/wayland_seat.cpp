/*
 * Binds one Wayland seat and follows its capabilities, making or dropping the pointer and the
 * keyboard as the compositor offers them. Pointer events keep the last position and whether the
 * pointer is on the surface that `m_surface` refers to at that moment. A press of one of the three
 * buttons there is queued with the shift state, read from the xkb state that the keymap event
 * builds and the modifiers event updates. The listeners only fill the queue, and take_presses()
 * hands it out and empties it.
 */
#include "window/wayland/wayland_seat.h"

#include "form/form_runtime.h"
#include "window/wayland/kept_failure.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

namespace runtime {
namespace {

// The form's codes for the pointer's buttons; others are not buttons to it.
std::int16_t button_code(std::uint32_t button) {
    switch (button) {
    case BTN_LEFT: return kLeftButton;
    case BTN_RIGHT: return kRightButton;
    case BTN_MIDDLE: return kMiddleButton;
    // Code 0 means the button is not one of the form's, and button() drops such a press.
    default: return 0;
    }
}

} // namespace

WaylandSeat::WaylandSeat(wl_registry* registry, std::uint32_t name, std::uint32_t version,
                         wl_surface* const& surface)
    : m_name(name), m_surface(surface),
      m_seat(static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 5u)))),
      m_xkb(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
    // The listeners get `this` back as their data, so the object must stay where it is while the
    // seat lives, which is why copying is deleted.
    wl_seat_add_listener(m_seat.get(), &kSeatListener, this);
}

WaylandSeat::~WaylandSeat() = default;

std::vector<PointerPress> WaylandSeat::take_presses() {
    std::vector<PointerPress> presses;
    // The swap hands out the queue without copying it and leaves `m_presses` empty for the next
    // dispatch.
    presses.swap(m_presses);
    return presses;
}

void WaylandSeat::capabilities(void* data, wl_seat* seat, std::uint32_t caps) noexcept {
    auto* self = static_cast<WaylandSeat*>(data);
    const bool pointer = caps & WL_SEAT_CAPABILITY_POINTER, keyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
    // Capabilities can be sent again with the same bits, so a pointer that already exists is kept
    // along with its listener.
    if (pointer && !self->m_pointer) {
        self->m_pointer.reset(wl_seat_get_pointer(seat));
        wl_pointer_add_listener(self->m_pointer.get(), &kPointerListener, self);
    } else if (!pointer) {
        self->m_pointer.reset();
        // A pointer that comes back counts as off the surface until its next enter.
        self->m_on_surface = false;
    }
    if (keyboard && !self->m_keyboard) {
        self->m_keyboard.reset(wl_seat_get_keyboard(seat));
        wl_keyboard_add_listener(self->m_keyboard.get(), &kKeyboardListener, self);
    } else if (!keyboard) {
        self->m_keyboard.reset();
        // With no state, shift_state() reads 0 until a new keyboard sends a keymap.
        self->m_state.reset();
        self->m_keymap.reset();
    }
}

void WaylandSeat::enter(void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t x,
                        wl_fixed_t y) noexcept {
    auto* self = static_cast<WaylandSeat*>(data);
    // The decorations are surfaces of their own, which libdecor serves.
    self->m_on_surface = surface && surface == self->m_surface;
    // Enter carries the position, so a press that comes before any motion still has its
    // coordinates.
    self->m_x = wl_fixed_to_double(x);
    self->m_y = wl_fixed_to_double(y);
}

void WaylandSeat::leave(void* data, wl_pointer*, std::uint32_t, wl_surface*) noexcept {
    static_cast<WaylandSeat*>(data)->m_on_surface = false;
}

void WaylandSeat::motion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) noexcept {
    auto* self = static_cast<WaylandSeat*>(data);
    // Fixed-point surface coordinates with 8 fraction bits, so a raw 2560 becomes 10.0.
    self->m_x = wl_fixed_to_double(x);
    self->m_y = wl_fixed_to_double(y);
}

void WaylandSeat::button(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                         std::uint32_t state) noexcept {
    auto* self = static_cast<WaylandSeat*>(data);
    const std::int16_t code = button_code(button);
    // Only presses on the surface count: releases, presses over the decorations or elsewhere, and
    // buttons with code 0 are dropped.
    if (!self->m_on_surface || state != WL_POINTER_BUTTON_STATE_PRESSED || code == 0) return;
    // push_back may allocate and throw, and this listener is noexcept: kept() keeps a failure from
    // leaving it.
    kept([&] { self->m_presses.push_back({code, self->shift_state(), self->m_x, self->m_y}); });
}

void WaylandSeat::keymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) noexcept {
    auto* self = static_cast<WaylandSeat*>(data);
    // A keymap in another format, or one with no xkb context, is ignored, but its fd is still
    // closed below.
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && self->m_xkb) {
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            // By its length, without the NUL it should end with: a keymap
            // that lacks it is not read past its end.
            const char* chars = static_cast<const char*>(text);
            // With size 100 and a NUL as its last byte, 99 bytes are read. Without that NUL, all
            // 100 are read.
            const std::size_t length = size > 0 && chars[size - 1] == '\0' ? size - 1 : size;
            XkbKeymap keymap(xkb_keymap_new_from_buffer(self->m_xkb.get(), chars, length, XKB_KEYMAP_FORMAT_TEXT_V1,
                                                        XKB_KEYMAP_COMPILE_NO_FLAGS));
            // The mapping is released whether or not the keymap compiled.
            munmap(text, size);
            // When compiling fails, the keymap and the state in use are kept.
            if (keymap) {
                // The new state starts with no modifiers active until the next modifiers event.
                self->m_state.reset(xkb_state_new(keymap.get()));
                self->m_keymap = std::move(keymap);
            }
        }
    }
    // The fd is closed on every path, accepted keymap or not.
    close(fd);
}

void WaylandSeat::modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                            std::uint32_t locked, std::uint32_t group) noexcept {
    auto* self = static_cast<WaylandSeat*>(data);
    // Modifiers that come before any keymap are dropped. The base and latched groups are passed as
    // 0, and only the locked group is set.
    if (self->m_state) xkb_state_update_mask(self->m_state.get(), depressed, latched, locked, 0, 0, group);
}

std::int16_t WaylandSeat::shift_state() const {
    if (!m_state) return 0;
    auto active = [&](const char* name) {
        return xkb_state_mod_name_is_active(m_state.get(), name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    // Shift and Alt held give 1 | 4 = 5. Effective modifiers include latched and locked ones.
    return static_cast<std::int16_t>((active(XKB_MOD_NAME_SHIFT) ? 1 : 0) | (active(XKB_MOD_NAME_CTRL) ? 2 : 0) |
                                     (active(XKB_MOD_NAME_ALT) ? 4 : 0));
}

} // namespace runtime
