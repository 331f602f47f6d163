// The browser as the window system: the page's canvas is the window.
//
// Implemented:
//  [X] the window: the canvas, filling the viewport at device pixels, sized
//      from the box the browser lays out (ResizeObserver's device-pixel box
//      where it has one), so that every device pixel is the canvas's own;
//      the resolution is 96 dpi times devicePixelRatio
//  [X] sizes past the browser's limits: past its largest canvas side or
//      area, or past the memory it gives, the canvas is drawn at the
//      largest resolution it holds, stretched to fill, and the console says
//      why once
//  [X] the kept picture at the largest size the page has had, never larger
//      than the screen; a new size or pixel ratio (a zoom, another screen)
//      is a picture_changed(), and the canvas draws the rays again at the
//      new resolution
//  [X] the wait: animation frames while the page can be seen, a timer while
//      it cannot, and while frames stop though it counts as visible (an
//      iframe scrolled out of view); nothing blocks, the loop is turned
//      from those callbacks
//  [X] presenting: the damage of the turns between two frames, copied to
//      the canvas in the frame, once
//  [X] presses: left, middle and right with shift, control and alt; a touch
//      held still for a second, the menu key and Shift+F10 are the right
//      button (on a background, index.html?background, the loop keeps them
//      from the form)
//  [X] reduced motion (the page's prefers-reduced-motion): it holds on its
//      first picture until the person starts it, and the ticks go on from
//      then
//  [X] a page the browser froze (the page lifecycle's freeze) is a stall
//  [X] the end: no more callbacks, and the page says it ended; a failure to
//      start (page_load.js) is said in the page's words
//  [ ] window states: a page has none; the caption is the page's title and
//      the icon its favicon, both in index.html
//  [X] memory given back: WebAssembly's memory only grows, so once the page
//      has kept a size for a while with far more memory than it needs
//      there, the program goes on in a new instance of itself (page.js),
//      handed its state, and the old instance's memory goes with it
//  [X] pacing: the display asks for each picture (display_asks_for_frames):
//      a turn in every animation frame in which a tick fell due, and none
//      in the others
//  [ ] the display's refresh rate: the browser does not say it, so
//      frame_interval() is the 60 Hz default; the loop has no need of it
//      while the animation frames pace the pictures
#pragma once

#include "form/window_target.h"
#include "window/platform.h"

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace runtime {

// What the page is, as page.js read it from the URL: a window of its own,
// or (index.html?background) the desktop's background, whose presses the
// form never hears.
WindowTarget page_target();

// The platform on the page's canvas (#canvas). Its run() returns at once:
// the browser turns the loop from its callbacks for as long as the page
// lives, so the loop and everything it holds must outlive main().
std::unique_ptr<Platform> open_web_platform();

// What the instance of the program before this one handed over
// (rays::to_bytes()); nothing when this is the first.
std::vector<std::byte> page_carried();

// The page says that the program ended with a run-time error, and how to
// start it again.
void show_run_time_error(std::string_view error);

} // namespace runtime
