// rays in a web page: Form1 in the window runtime, on the browser's canvas.
//
// main() sets the page up and returns; the browser then calls the platform
// back every frame for as long as the page lives. The runtime and the form
// are made once and never destroyed, on purpose: they outlive main().
#include "form/failure_reason.h"
#include "window/program.h"
#include "window/web/web_platform.h"

#include <emscripten/emscripten.h>

#include <exception>

namespace {

rays::Program* g_program = nullptr;

} // namespace

// The ticks the form has run since the page started: the page's tests and
// benchmark read the count to see that the ticks keep to the clock.
extern "C" EMSCRIPTEN_KEEPALIVE double rays_ticks() {
    return g_program ? static_cast<double>(g_program->ticks()) : 0;
}

int main() {
    try {
        g_program = new rays::Program(runtime::page_target(), runtime::open_web_platform());
        g_program->run();
    } catch (...) {
        runtime::show_run_time_error(runtime::failure_reason(std::current_exception()));
    }
    return 0;
}
