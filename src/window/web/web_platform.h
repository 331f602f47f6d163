// The browser as the window system: the page's canvas is the window.
#pragma once

#include "window/platform.h"

#include <memory>
#include <string_view>

namespace runtime {

// The platform on the page's canvas (#canvas), in the mode page.js read
// from the URL. Its run() returns at once: the browser turns the loop from
// its callbacks for as long as the page lives, so the loop and everything
// it holds must outlive main().
std::unique_ptr<Platform> open_web_platform();

// The page says that the program ended with a run-time error, and how to
// start it again.
void show_run_time_error(std::string_view error);

} // namespace runtime
