/*
 * Opens the connection to the X server and turns xcb's failures and X errors into the program's
 * run-time errors. connect_to_display checks DISPLAY, captures what libxcb prints on refusal, and
 * enlarges the socket's send buffer. socket_room and server_reads let the caller size and time
 * writes so that a stopped server cannot block it. intern_atoms fills Atoms from a table whose
 * completeness is checked when compiling.
 */
#include "window/x11/x11_connection.h"

#include "form/printable.h"
#include "form/status.h"
#include "window/posix/shortage.h"
#include "window/posix/stderr_capture.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <string_view>
#include <unistd.h>

namespace runtime {
namespace {

// 1 MiB, the send buffer asked for; the kernel may grant less.
constexpr int kSendBufferWanted = 1 << 20;

// Each atom by its name and the member it goes in: a member left out or
// named twice fails to compile.
struct AtomName {
    std::string_view name;
    xcb_atom_t Atoms::*member;
};
// The order here is also the order of the intern requests and of their replies.
constexpr AtomName kAtomNames[] = {
    {"WM_PROTOCOLS", &Atoms::wm_protocols},
    {"WM_DELETE_WINDOW", &Atoms::wm_delete_window},
    {"WM_CHANGE_STATE", &Atoms::wm_change_state},
    {"UTF8_STRING", &Atoms::utf8_string},
    {"_NET_WM_NAME", &Atoms::net_wm_name},
    {"_NET_WM_ICON", &Atoms::net_wm_icon},
    {"_NET_WM_PID", &Atoms::net_wm_pid},
    {"_NET_WM_STATE", &Atoms::net_wm_state},
    {"_NET_WM_STATE_MAXIMIZED_VERT", &Atoms::net_wm_state_maximized_vert},
    {"_NET_WM_STATE_MAXIMIZED_HORZ", &Atoms::net_wm_state_maximized_horz},
    {"_NET_WM_STATE_HIDDEN", &Atoms::net_wm_state_hidden},
    {"_NET_WM_STATE_FULLSCREEN", &Atoms::net_wm_state_fullscreen},
    {"_NET_WM_STATE_BELOW", &Atoms::net_wm_state_below},
    {"_NET_WM_STATE_STICKY", &Atoms::net_wm_state_sticky},
    {"_NET_WM_STATE_SKIP_TASKBAR", &Atoms::net_wm_state_skip_taskbar},
    {"_NET_WM_STATE_SKIP_PAGER", &Atoms::net_wm_state_skip_pager},
    {"_NET_WM_DESKTOP", &Atoms::net_wm_desktop},
    {"_NET_SUPPORTED", &Atoms::net_supported},
    {"_NET_SUPPORTING_WM_CHECK", &Atoms::net_supporting_wm_check},
    {"_NET_WORKAREA", &Atoms::net_workarea},
    {"_NET_WM_WINDOW_TYPE", &Atoms::net_wm_window_type},
    {"_NET_WM_WINDOW_TYPE_DESKTOP", &Atoms::net_wm_window_type_desktop},
};

// No two entries may share a member, and the entry count times the atom size must equal
// sizeof(Atoms). A member missing from the table makes the sizes differ, and a duplicate fails the
// pairwise check.
constexpr bool every_member_once() {
    for (std::size_t i = 0; i < std::size(kAtomNames); ++i)
        for (std::size_t j = i + 1; j < std::size(kAtomNames); ++j)
            if (kAtomNames[i].member == kAtomNames[j].member) return false;
    return std::size(kAtomNames) * sizeof(xcb_atom_t) == sizeof(Atoms);
}
static_assert(every_member_once(), "each member of Atoms is interned by exactly one name");

// Beyond xcb's own codes, the reason is chosen in order: the server's words, then a shortage that
// errno shows, then a general line.
std::string connection_failure(int code, const std::string& display, const std::string& server_said, int error) {
    const std::string name = "X display " + display;
    switch (code) {
    case XCB_CONN_CLOSED_PARSE_ERR: return "cannot understand the display name '" + display + "'";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return name + " has no such screen";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "out of memory connecting to " + name;
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED: return name + " lacks an extension the connection needs";
    default:
        // The server's text passes through printable() so that it cannot put raw control bytes
        // into our message.
        if (!server_said.empty()) return name + " refused the connection: " + printable(server_said);
        if (const auto shortage = shortage_reason(error)) return "cannot connect to " + name + ": " + *shortage;
        return "cannot connect to " + name + " (no X server there, or it refused us)";
    }
}

} // namespace

std::string display_name() {
    const char* display = std::getenv("DISPLAY");
    return display ? display : "";
}

XcbConnection connect_to_display(int& screen) {
    const std::string display = display_name();
    if (display.empty()) throw RuntimeError("open display", "no display: DISPLAY is not set");
    // libxcb writes the server's reason for refusing a connection straight
    // to stderr: it becomes part of our message.
    StderrCapture capture;
    // errno is cleared first so that a value left by an earlier call is not taken for
    // xcb_connect's.
    errno = 0;
    XcbConnection c(xcb_connect(nullptr, &screen));
    const int error = errno;
    // stderr is restored before anything is thrown, so later messages reach it again.
    const std::string said = capture.restore();
    if (const int code = xcb_connection_has_error(c.get()); code != 0)
        throw RuntimeError("open display", connection_failure(code, printable(display), said, error));
    // A TCP socket starts with a small send buffer, grown only as the kernel
    // sees fit: room for a whole put at once is asked for from the start
    // (the kernel caps it at what the system allows).
    const int wanted = kSendBufferWanted;
    // A refusal is not checked: the socket then keeps its default buffer, and socket_room reports
    // that one.
    setsockopt(xcb_get_file_descriptor(c.get()), SOL_SOCKET, SO_SNDBUF, &wanted, sizeof wanted);
    return c;
}

RuntimeError connection_broken(xcb_connection_t* c) {
    switch (xcb_connection_has_error(c)) {
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return RuntimeError("X server", "out of memory");
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED: return RuntimeError("X server", "a request too long for the server");
    case XCB_CONN_CLOSED_FDPASSING_FAILED: return RuntimeError("X server", "passing a file descriptor failed");
    // A lost connection and any code not listed here share the general message.
    default: return RuntimeError("X server", "connection lost");
    }
}

void check_connection(xcb_connection_t* c) {
    if (xcb_connection_has_error(c)) throw connection_broken(c);
}

std::uint64_t socket_room(xcb_connection_t* c) {
    int size = 0;
    socklen_t length = sizeof size;
    // An unreadable or non-positive size gives 0 room.
    if (getsockopt(xcb_get_file_descriptor(c), SOL_SOCKET, SO_SNDBUF, &size, &length) != 0 || size <= 0) return 0;
    // A reported size of 425984 bytes gives 212992 bytes of room.
    return static_cast<std::uint64_t>(size) / 2;
}

bool server_reads(xcb_connection_t* c) {
    pollfd connection{xcb_get_file_descriptor(c), POLLOUT, 0};
    // A zero timeout makes poll return at once, so this never blocks.
    return poll(&connection, 1, 0) == 1 && (connection.revents & POLLOUT);
}

Atoms intern_atoms(xcb_connection_t* c) {
    // Every request is sent before the first reply is read, so the whole table costs one round
    // trip.
    std::array<xcb_intern_atom_cookie_t, std::size(kAtomNames)> cookies;
    for (std::size_t i = 0; i < cookies.size(); ++i)
        cookies[i] = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(kAtomNames[i].name.size()),
                                     kAtomNames[i].name.data());
    Atoms atoms{};
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
        // A missing reply is reported as the connection's failure.
        if (!reply) throw connection_broken(c);
        atoms.*kAtomNames[i].member = reply->atom;
    }
    return atoms;
}

std::string describe_x_error(const xcb_generic_error_t& error) {
    // Indexed by core error code; code 0 is not an error, hence the empty name.
    static constexpr const char* kNames[] = {
        "",          "bad request", "bad value",  "bad window",       "bad pixmap", "bad atom",
        "bad cursor", "bad font",   "bad match",  "bad drawable",     "bad access", "out of memory",
        "bad colormap", "bad graphics context", "bad id choice", "bad name", "bad length",
        "not implemented"};
    // Codes past the core ones belong to extensions: code 3 from request 12.0 reads "request 12.0
    // failed: bad window (3)".
    const char* name = error.error_code < std::size(kNames) ? kNames[error.error_code] : "extension error";
    return std::string("request ") + std::to_string(error.major_code) + "." + std::to_string(error.minor_code) +
           " failed: " + name + " (" + std::to_string(error.error_code) + ")";
}

} // namespace runtime
