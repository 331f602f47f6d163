// rays in a web page: Form1 in the window runtime, on the browser's canvas.
//
// main() sets the page up and returns; the browser then calls the platform
// back every frame for as long as the page lives. The runtime and the form
// are made once and live until the page ends, or until the page hands the
// program over to a new instance of itself (page.js), which goes on from
// the state this one hands over.
#include "form/failure_reason.h"
#include "window/program.h"
#include "window/program_state.h"
#include "window/web/web_platform.h"

#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdio>
#include <exception>
#include <optional>
#include <vector>

namespace {

rays::Program* g_program = nullptr;
std::vector<std::byte> g_handed_over;

} // namespace

// The ticks the form has run since the page started: the page's tests and
// benchmark read the count to see that the ticks keep to the clock.
extern "C" EMSCRIPTEN_KEEPALIVE double rays_ticks() {
    return g_program ? static_cast<double>(g_program->ticks()) : 0;
}

// Stops the program and gives its state as bytes, for a new instance to go
// on from; their count is rays_handed_over_size(). The page calls it
// outside every callback of the program's.
extern "C" EMSCRIPTEN_KEEPALIVE const std::byte* rays_hand_over() {
    if (!g_program) return nullptr;
    g_handed_over = rays::to_bytes(g_program->state());
    delete g_program; // and its platform with it, which lets go of the page
    g_program = nullptr;
    return g_handed_over.data();
}

extern "C" EMSCRIPTEN_KEEPALIVE double rays_handed_over_size() { return static_cast<double>(g_handed_over.size()); }

int main() {
    try {
        g_program = new rays::Program(runtime::page_target(), runtime::open_web_platform());
        if (const std::vector<std::byte> carried = runtime::page_carried(); !carried.empty()) {
            const std::optional<rays::ProgramState> state = rays::from_bytes(carried);
            const runtime::Status status =
                state ? g_program->resume(*state) : runtime::Status::failure("its bytes are not a whole state");
            // The picture starts afresh: a loss, not a failure.
            if (status.failed())
                std::fprintf(stderr, "rays: the rays start afresh, as the state handed over was refused: %s\n",
                             status.reason);
        }
        g_program->run();
    } catch (...) {
        runtime::show_run_time_error(runtime::failure_reason(std::current_exception()));
    }
    return 0;
}
