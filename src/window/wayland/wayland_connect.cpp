/*
 * Connects to the Wayland display, turning a failed connect into one line that names the display
 * and, where it can be told, why. await_answer sends a sync request on a queue of its own and
 * polls the connection until that request's done event comes or kAnswerLimit passes, raising
 * no_answer() then. Each pass prepares a read, flushes, then either reads or cancels it, as
 * libwayland requires. Events meant for the connection's own queue wait there unless
 * Dispatch::kAll dispatches them at the end.
 */
#include "window/wayland/wayland_connect.h"

#include "form/printable.h"
#include "form/status.h"
#include "window/posix/shortage.h"
#include "window/posix/poll_wait.h"
#include "window/wayland/wayland_failure.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>

namespace runtime {
namespace {

bool is_set(const char* value) { return value && *value; }

// Why wl_display_connect() failed, as far as can be told.
std::string connect_failure(const char* name, int error) {
    // libwayland finds a socket named by a relative name in XDG_RUNTIME_DIR.
    if (!is_set(std::getenv("XDG_RUNTIME_DIR")) && name[0] != '/')
        return "XDG_RUNTIME_DIR, the folder of its socket, is not set";
    if (const auto shortage = shortage_reason(error)) return *shortage;
    return error != 0 ? std::strerror(error) : "";
}

} // namespace

RuntimeError no_answer() {
    return RuntimeError("Wayland compositor", "no answer within " + std::to_string(kAnswerLimit.count()) + " s");
}

WlDisplay connect_wayland_display() {
    // Cleared first so that a failure that sets no errno reads as 0 and adds no reason after the
    // display's name.
    errno = 0;
    WlDisplay display(wl_display_connect(nullptr));
    if (!display) {
        const int error = errno;
        const char* name = std::getenv("WAYLAND_DISPLAY");
        // With WAYLAND_DISPLAY unset, the message names wayland-0, the name libwayland falls back
        // to.
        if (!is_set(name)) name = "wayland-0";
        std::string reason = "cannot connect to Wayland display " + printable(name);
        if (const std::string why = connect_failure(name, error); !why.empty()) reason += ": " + why;
        throw RuntimeError("open display", reason);
    }
    return display;
}

void await_answer(wl_display* d, Dispatch rest) {
    // The answer comes on a queue of its own, so that what came before it
    // can be left on the connection's queue for the event loop.
    const WlEventQueue queue(wl_display_create_queue(d));
    // The wrapper sends the sync on the private queue without moving the display itself off its
    // own queue.
    auto* on_queue = static_cast<wl_display*>(wl_proxy_create_wrapper(d));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(on_queue), queue.get());
    const WlCallback sync(wl_display_sync(on_queue));
    wl_proxy_wrapper_destroy(on_queue);
    bool answered = false;
    static constexpr wl_callback_listener kDone = [] {
        wl_callback_listener l{};
        l.done = [](void* data, wl_callback*, std::uint32_t) noexcept { *static_cast<bool*>(data) = true; };
        return l;
    }();
    wl_callback_add_listener(sync.get(), &kDone, &answered);

    const auto limit = LoopClock::now() + kAnswerLimit;
    while (!answered) {
        // Preparing fails while events already wait on the queue; they are dispatched until it
        // succeeds.
        while (wl_display_prepare_read_queue(d, queue.get()) != 0)
            check_dispatch(d, wl_display_dispatch_queue_pending(d, queue.get()));
        if (wl_display_flush(d) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(d);
            throw connection_failure(d);
        }
        pollfd connection{wl_display_get_fd(d), POLLIN, 0};
        const auto now = LoopClock::now();
        // Once the limit has passed, poll is skipped and ready is 0, so the loop ends in
        // no_answer().
        const int ready = now < limit ? poll(&connection, 1, wait_ms(limit, now)) : 0;
        if (ready <= 0) {
            wl_display_cancel_read(d);
            // A signal cut poll short: the read is cancelled and prepared again, with the same
            // limit.
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) throw no_answer();
            throw RuntimeError("Wayland compositor", "poll failed");
        }
        check_dispatch(d, wl_display_read_events(d));
        check_dispatch(d, wl_display_dispatch_queue_pending(d, queue.get()));
    }
    if (rest == Dispatch::kAll) check_dispatch(d, wl_display_dispatch_pending(d));
}

} // namespace runtime
