// The connection to an X server through xcb: owning handles, the atoms the
// window needs, and failures put in the program's own words.
#pragma once

#include "form/status.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace runtime {

struct XcbDisconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

// Replies, events and errors are malloc'ed by xcb and freed by the caller.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// What DISPLAY names; empty when it is not set.
std::string display_name();

// Connects to the display that DISPLAY names. `screen` receives the screen
// it names (":0.1" is screen 1). Raises the run-time error with the reason
// when no connection is made; what the server says when it refuses us is
// passed on in our message, never printed raw.
XcbConnection connect_to_display(int& screen);

// The run-time error for a connection that xcb has closed: lost, or closed
// for a reason of its own.
RuntimeError connection_broken(xcb_connection_t* c);

// Raises connection_broken() once xcb has closed the connection.
void check_connection(xcb_connection_t* c);

// Whether the socket takes a write now. A server that has stopped (SIGSTOP,
// a debugger) stops reading, and writing to it would block once the socket
// is full.
bool server_reads(xcb_connection_t* c);

// How many bytes of requests the socket's send buffer holds for a server
// that reads none of them: half the buffer, since the kernel counts each
// write's overhead in it too. The connection asks for a large buffer.
std::uint64_t socket_room(xcb_connection_t* c);

// The atoms the window needs, each interned by the name the table in
// x11_connection.cpp gives it.
struct Atoms {
    xcb_atom_t wm_protocols, wm_delete_window, wm_change_state, utf8_string, net_wm_name, net_wm_icon,
        net_wm_pid, net_wm_state, net_wm_state_maximized_vert, net_wm_state_maximized_horz,
        net_wm_state_hidden, net_wm_state_fullscreen, net_wm_state_below, net_wm_state_sticky,
        net_wm_state_skip_taskbar, net_wm_state_skip_pager, net_wm_desktop, net_supported, net_supporting_wm_check,
        net_workarea, net_wm_window_type, net_wm_window_type_desktop;
};

// Sends the requests for every atom at once, then collects the answers: one
// round trip.
Atoms intern_atoms(xcb_connection_t* c);

// An X error about one of our requests, in the program's own words.
std::string describe_x_error(const xcb_generic_error_t& error);

} // namespace runtime
