// The window on an X server, through xcb. No X header is needed to use it.
//
// Implemented:
//  [x] one window, "Form1", with its class, icon and PID, shown as the form
//      asks (maximised, or full screen with --fullscreen), by a window
//      manager the EWMH way or, without one, by itself over the work area;
//      a window manager or a panel that comes later is followed;
//  [x] windows lent by other programs: --window-id, a screen saver's
//      XSCREENSAVER_WINDOW, the root (--root), or under a compositing
//      manager a desktop window of its own that clicks pass through;
//  [x] the desktop's resolution from Xft.dpi, read once at the start;
//  [x] the kept picture in MIT-SHM shared memory (a memfd, or System V), or
//      sent through the socket where the server cannot share (a remote
//      display), converted for 15, 16 and 30-bit screens; one put in
//      flight, so that a server that stops reading holds back pictures,
//      never the program;
//  [x] the wait: poll() on the connection and the quit signals; frames at
//      the refresh of the monitor the window is on (RandR's CRTC, followed
//      as the window moves and modes change), each picture 2 ms before a
//      vblank where the server has Present;
//  [x] presses of the left, right and middle buttons with shift, control
//      and alt; the window manager's close; a window hidden when unmapped,
//      fully covered or _NET_WM_STATE_HIDDEN;
//  [x] every wait of the start bounded at 2 s, every failure one line.
// Not implemented: a change of Xft.dpi while running (it is read once);
// the XInput 2 pointer (core events only); Present's own presentation of
// the picture (its pacing cost the X server more: vblank_clock.h).
#pragma once

#include "window/platform.h"
#include "form/window_target.h"
#include "window/posix/quit_signals.h"

#include <memory>

namespace runtime {

// Connects to the X server that DISPLAY names, on the screen it names, to
// draw on `target`; its wait ends early for `quit_signals`. Raises the
// run-time error, with the reason, when that fails.
std::unique_ptr<Platform> open_x11_platform(const WindowTarget& target, QuitSignals& quit_signals);

} // namespace runtime
