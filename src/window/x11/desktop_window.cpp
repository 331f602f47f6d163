#include "window/x11/desktop_window.h"

#include "window/posix/quit_signals.h"
#include "window/x11/window_properties.h"

#include <xcb/shape.h>
#include <xcb/xfixes.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace runtime {
namespace {

xcb_atom_t atom(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie) {
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_intern_atom_cookie_t ask_atom(xcb_connection_t* c, std::string_view name) {
    return xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data());
}

// An empty input shape: the window takes no pointer input at all, and the
// pointer shows the root's cursor over it. Without one, the presses that
// nobody asks for on the window go to its parent all the same.
void let_input_pass(xcb_connection_t* c, xcb_window_t window) {
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
    if (!xfixes || !xfixes->present || !shape || !shape->present) return;
    // The client says which version it speaks before its first request.
    const XcbReply<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 2, 0), nullptr));
    if (!version || version->major_version < 2) return;
    const xcb_xfixes_region_t nothing = xcb_generate_id(c);
    xcb_xfixes_create_region(c, nothing, 0, nullptr);
    xcb_xfixes_set_window_shape_region(c, window, XCB_SHAPE_SK_INPUT, 0, 0, nothing);
    xcb_xfixes_destroy_region(c, nothing);
}

} // namespace

bool compositing_manager_runs(xcb_connection_t* c, int screen_number) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen_number);
    const xcb_atom_t selection = atom(c, ask_atom(c, name));
    if (selection == XCB_ATOM_NONE) return false;
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

xcb_window_t make_desktop_window(xcb_connection_t* c, const xcb_screen_t& screen, const Atoms& atoms,
                                 const ChosenVisual& visual, const DesktopWindowSetup& setup) {
    xcb_prefetch_extension_data(c, &xcb_xfixes_id);
    xcb_prefetch_extension_data(c, &xcb_shape_id);
    const xcb_window_t window = create_window_in(c, screen, visual, screen.width_in_pixels,
                                                 screen.height_in_pixels, setup.background, setup.events);
    set_client_properties(c, window, atoms, setup.caption, setup.app_id);
    set_property(c, window, atoms.net_wm_window_type, XCB_ATOM_ATOM, 32, 1, &atoms.net_wm_window_type_desktop);
    const xcb_atom_t states[] = {atoms.net_wm_state_below, atoms.net_wm_state_sticky,
                                 atoms.net_wm_state_skip_taskbar, atoms.net_wm_state_skip_pager};
    set_property(c, window, atoms.net_wm_state, XCB_ATOM_ATOM, 32, std::size(states), states);
    const std::uint32_t every_desktop = 0xFFFFFFFF;
    set_property(c, window, atoms.net_wm_desktop, XCB_ATOM_CARDINAL, 32, 1, &every_desktop);
    set_wm_hints(c, window, false, false);
    // WM_NORMAL_HINTS: placed and sized by us (USPosition, USSize,
    // PPosition, PSize), at the corner.
    std::uint32_t size_hints[18] = {1 | 2 | 4 | 8, 0, 0, screen.width_in_pixels, screen.height_in_pixels};
    set_property(c, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, std::size(size_hints), size_hints);
    let_input_pass(c, window);
    return window;
}

bool follow_desktop_frame(xcb_connection_t* c, xcb_window_t root, xcb_window_t window,
                          const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7F) != XCB_REPARENT_NOTIFY) return false;
    const auto& reparent = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
    if (reparent.window != window) return false;
    // The frame is the root's child that holds the window, perhaps through
    // windows of the window manager's between them; its input shape leaves
    // out all that lies within it.
    const QuitSignals::MayBlock may_block;
    xcb_window_t frame = reparent.parent;
    while (frame != root) {
        const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, frame), nullptr));
        if (!tree) return true; // the frame is gone already
        if (tree->parent == root) break;
        frame = tree->parent;
    }
    if (frame != root) let_input_pass(c, frame);
    return true;
}

void map_desktop_window(xcb_connection_t* c, xcb_window_t window) {
    xcb_map_window(c, window);
    // Without a window manager nothing else puts it below the others.
    const std::uint32_t below = XCB_STACK_MODE_BELOW;
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &below);
}

} // namespace runtime
