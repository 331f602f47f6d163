// rays in a web page: Form1 in the window runtime, on the browser's canvas.
//
// main() sets the page up and returns; the browser then calls the platform
// back every frame for as long as the page lives. The runtime and the form
// are made once and never destroyed, on purpose: they outlive main().
#include "form/form.h"
#include "form/printable.h"
#include "rays/form1.h"
#include "window/web/web_platform.h"
#include "window/window_runtime.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <exception>
#include <new>

namespace {

// Form1, with its ticks counted: the page's tests and benchmark read the
// count to see that the ticks keep to the clock.
class CountedForm final : public runtime::Form {
public:
    explicit CountedForm(runtime::Form& form) : m_form(form) {}
    void load() override { m_form.load(); }
    void mouse_down(std::int16_t button, std::int16_t shift, float x, float y) override {
        m_form.mouse_down(button, shift, x, y);
    }
    void timer_tick() override {
        ++m_ticks;
        m_form.timer_tick();
    }
    [[nodiscard]] double ticks() const { return static_cast<double>(m_ticks); }

private:
    runtime::Form& m_form;
    std::uint64_t m_ticks = 0;
};

struct Program {
    runtime::WindowRuntime window{rays::Form1::kDescription, runtime::page_target(), runtime::open_web_platform()};
    rays::Form1 form{window};
    CountedForm counted{form};
};

Program* g_program = nullptr;

} // namespace

// The ticks the form has run since the page started.
extern "C" EMSCRIPTEN_KEEPALIVE double rays_ticks() { return g_program ? g_program->counted.ticks() : 0; }

int main() {
    try {
        g_program = new Program;
        g_program->window.run(g_program->counted);
    } catch (const runtime::RuntimeError& error) {
        runtime::show_run_time_error(error.what());
    } catch (const std::bad_alloc&) {
        runtime::show_run_time_error("out of memory");
    } catch (const std::exception& error) {
        runtime::show_run_time_error(runtime::printable(error.what()));
    }
    return 0;
}
