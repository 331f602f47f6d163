// The desktop's background on a Wayland compositor that offers wlroots'
// layer shell (sway, KWin, Hyprland...): what `--root` draws on where
// there is no root window.
//
// Implemented:
//  [x] a surface in the background layer of every output, anchored to its
//      four edges under the panels, taking no input; outputs that come
//      later are covered, those that go are let go;
//  [x] one picture as large as the largest output in pixels, drawn at the
//      sharpest output's scale, each output showing its corner of it;
//  [x] the wait: poll() on the connection and the quit signals; frames of
//      the fastest output's refresh, each output committing when its own
//      frame callback has come;
//  [x] every wait of the start bounded at 2 s, every failure one line.
// Not implemented: presses (a background hears none); window states; a
// fractional scale (the outputs' integer scale only); a compositor without
// the layer shell (GNOME's mutter, weston: --root then ends in one line).
#pragma once

#include "window/platform.h"
#include "window/posix/quit_signals.h"

#include <memory>

namespace runtime {

// Connects to the compositor that WAYLAND_DISPLAY names and covers every
// output, as outputs come and go, with a surface in the background layer.
// Raises the run-time error when it does not answer or offers no layer shell.
// Its wait ends early for `quit_signals`.
std::unique_ptr<Platform> open_layer_background(QuitSignals& quit_signals);

} // namespace runtime
