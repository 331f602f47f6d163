// The browser as the window system: the page's canvas is the window.
#pragma once

#include "form/window_target.h"
#include "window/platform.h"

#include <memory>
#include <string_view>

namespace runtime {

// What the page is, as page.js read it from the URL: a window of its own,
// or (index.html?background) the desktop's background, whose presses the
// form never hears.
WindowTarget page_target();

// The platform on the page's canvas (#canvas). Its run() returns at once:
// the browser turns the loop from its callbacks for as long as the page
// lives, so the loop and everything it holds must outlive main().
std::unique_ptr<Platform> open_web_platform();

// The page says that the program ended with a run-time error, and how to
// start it again.
void show_run_time_error(std::string_view error);

} // namespace runtime
