#include "window/wayland/wayland_failure.h"

#include "form/printable.h"
#include "window/posix/shortage.h"
#include "window/wayland/kept_failure.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

namespace runtime {
namespace {

// The last line libwayland logged; a protocol error is logged just before
// the call that notices it returns.
std::string& last_log_line() {
    static std::string line;
    return line;
}

void keep_line(const char* format, va_list args) noexcept {
    kept([&] {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        std::string line = text;
        while (!line.empty() && line.back() == '\n') line.pop_back();
        last_log_line() = line;
    });
}

// The compositor's own text, from the line libwayland logs for a protocol
// error: "xdg_surface@12: error 3: <text>", or "[destroyed object]: error
// 3: <text>". Empty when the last line is not one.
std::string compositor_text() {
    const std::string& line = last_log_line();
    const auto at = line.find(": error ");
    if (at == std::string::npos) return {};
    const auto text = line.find(": ", at + 2);
    return text == std::string::npos ? std::string() : line.substr(text + 2);
}

} // namespace

void keep_wayland_log() { wl_log_set_handler_client(keep_line); }

RuntimeError connection_failure(wl_display* display) {
    const int error = wl_display_get_error(display);
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t code = wl_display_get_protocol_error(display, &interface, &id);
    // A protocol error names the object's interface, except where the
    // object was destroyed meanwhile (then it is EPROTO). One on wl_display
    // itself libwayland reports as EINVAL, ENOMEM or EFAULT by its code: it
    // is still the compositor's, with its text.
    if (interface || error == EPROTO) {
        const std::string where = interface ? std::string(interface->name) + "@" + std::to_string(id) : "an object";
        std::string reason = "protocol error " + std::to_string(code) + " on " + where;
        // The compositor's text may hold anything, a forged line or a
        // terminal's commands among it.
        if (const std::string text = compositor_text(); !text.empty()) reason += ": " + printable(text);
        return RuntimeError("Wayland compositor", reason);
    }
    return RuntimeError("Wayland compositor", shortage_reason(error).value_or("connection lost"));
}

void check_dispatch(wl_display* display, int result) {
    raise_kept_failure();
    if (result < 0) throw connection_failure(display);
}

} // namespace runtime
