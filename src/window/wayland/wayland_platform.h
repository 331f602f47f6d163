// The window on a Wayland compositor, through libwayland-client and libdecor.
// No Wayland header is needed to use it.
//
// Implemented:
//  [x] one xdg_toplevel, "Form1", app id "rays", decorated by libdecor (its
//      cairo or GTK plugin) where the compositor draws no title bar; shown
//      maximised, or full screen with --fullscreen;
//  [x] the outputs' scale, integer or the compositor's preferred fractional
//      one (through a viewport): the canvas draws at the new resolution;
//  [x] the kept picture in wl_shm buffers the compositor and the program
//      take turns with, moved to the released one (picture_buffers.h);
//  [x] the wait: poll() on the connection and the quit signals; a picture
//      for each frame callback while ticks are due, the frame expected as
//      long after the commit as the last one took; a frame awaited half a
//      second, or xdg-shell's suspended state, makes the window hidden;
//  [x] presses of the left, right and middle buttons with shift, control
//      and alt (xkbcommon's modifiers); the compositor's close;
//  [x] every wait of the start bounded at 2 s (libdecor's on a thread of
//      its own), every failure one line in our words.
// Not implemented: a window lent by another program (no such thing on
// Wayland); the background, which is the layer shell's (layer_background.h);
// presentation-time feedback (the frame callback is the pace).
#pragma once

#include "window/platform.h"
#include "window/posix/quit_signals.h"

#include <memory>

namespace runtime {

// Connects to the compositor that WAYLAND_DISPLAY names. Raises the run-time
// error, with the reason, when it does not answer or lacks what the window
// needs. A `fullscreen` window covers its output whenever it is not minimised.
// Its wait ends early for `quit_signals`.
std::unique_ptr<Platform> open_wayland_platform(bool fullscreen, QuitSignals& quit_signals);

} // namespace runtime
