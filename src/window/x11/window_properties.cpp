/*
 * Reads property replies into values or text, and writes the properties and client messages
 * through which a window of ours speaks to the window manager. set_client_properties and
 * set_wm_hints each replace whole properties through set_property. ask_window_manager sends a
 * ClientMessage to the root, where the window manager hears it.
 */
#include "window/x11/window_properties.h"

#include <unistd.h>

namespace runtime {

std::vector<std::uint32_t> property_cardinals(const xcb_get_property_reply_t* reply) {
    // A 32-bit read of a property in 8- or 16-bit format would misread it, so any other format
    // yields nothing.
    if (!reply || reply->format != 32) return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    // The value length is in bytes: a work area's 16 bytes give 4 values.
    return {values, values + xcb_get_property_value_length(reply) / 4};
}

std::string property_text(const xcb_get_property_reply_t* reply) {
    if (!reply || reply->format != 8) return {};
    // The text is not NUL-terminated, so its length comes from the reply.
    return {static_cast<const char*>(xcb_get_property_value(reply)),
            static_cast<std::size_t>(xcb_get_property_value_length(reply))};
}

void set_property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type, int format,
                  std::size_t count, const void* data) {
    // Replace mode drops the old value whole rather than appending to it.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, static_cast<std::uint8_t>(format),
                        static_cast<std::uint32_t>(count), data);
}

void set_client_properties(xcb_connection_t* c, xcb_window_t window, const Atoms& atoms, std::string_view caption,
                           std::string_view app_id) {
    set_property(c, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, caption.size(), caption.data());
    set_property(c, window, atoms.net_wm_name, atoms.utf8_string, 8, caption.size(), caption.data());
    // WM_CLASS: the instance name, then the class, each ending in a NUL.
    std::string wm_class(app_id);
    // With app_id "viewer" the value is "viewer\0Rays\0", 12 bytes in all.
    wm_class += '\0';
    wm_class += "Rays";
    wm_class += '\0';
    set_property(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, wm_class.size(), wm_class.data());
    // The protocols list holds only WM_DELETE_WINDOW, so a close asks us instead of killing the
    // client.
    set_property(c, window, atoms.wm_protocols, XCB_ATOM_ATOM, 32, 1, &atoms.wm_delete_window);
    const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
    set_property(c, window, atoms.net_wm_pid, XCB_ATOM_CARDINAL, 32, 1, &pid);
}

void set_wm_hints(xcb_connection_t* c, xcb_window_t window, bool takes_focus, bool iconic) {
    constexpr std::uint32_t kInputHint = 1, kStateHint = 2, kNormalState = 1, kIconicState = 3;
    // WM_HINTS is nine 32-bit fields; the flags (1 | 2 = 3) mark only the input and state fields
    // as set, and the rest stay zero.
    const std::uint32_t hints[9] = {kInputHint | kStateHint, takes_focus ? 1u : 0u,
                                    iconic ? kIconicState : kNormalState};
    set_property(c, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, std::size(hints), hints);
}

void ask_window_manager(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                        const std::array<std::uint32_t, 5>& data) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    // All five words are copied, unused ones included, since the message always carries five.
    for (std::size_t i = 0; i < data.size(); ++i) message.data.data32[i] = data[i];
    // Where the window manager listens: the root's redirected substructure.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
}

} // namespace runtime
