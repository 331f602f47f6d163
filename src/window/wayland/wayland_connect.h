// Reaching the compositor: the connection, and every wait for it before
// the first picture.
#pragma once

#include "window/wayland/wayland_handles.h"

#include "form/status.h"

#include <chrono>
#include <wayland-client.h>

namespace runtime {

// How long any wait for the compositor before the first picture lasts.
inline constexpr auto kAnswerLimit = std::chrono::seconds(2);

// The run-time error of a compositor that did not answer within the limit.
RuntimeError no_answer();

// The connection to the compositor WAYLAND_DISPLAY names, or the run-time
// error that says why there is none (no XDG_RUNTIME_DIR to find it in, the
// system's reason).
WlDisplay connect_wayland_display();

// A round trip, as wl_display_roundtrip() makes, but no longer than two
// seconds: a compositor that accepts and then stops answering (stopped,
// hung, or something else listening) is given up with a run-time error,
// and the program can go on with X where there is one. What the compositor
// said meanwhile is dispatched (kAll), or left read for the event loop's
// next dispatch (kLeaveToTheLoop).
enum class Dispatch { kAll, kLeaveToTheLoop };
void await_answer(wl_display* display, Dispatch rest = Dispatch::kAll);

} // namespace runtime
