// The one way in: Form1 in the window runtime, on the platform an entry made.
//
// Each program's entry (posix/linux_main.cpp, win32/win_main.cpp,
// web/web_main.cpp) only reads its arguments, makes its platform and hands
// it here, and tells the user a failure its own way: the line is always
// "run-time error: " and failure_reason() of what was thrown.
#pragma once

#include "form/window_target.h"
#include "rays/form1.h"
#include "window/platform.h"
#include "window/program_state.h"
#include "window/window_runtime.h"

#include <cstdint>
#include <memory>

namespace rays {

class Program {
public:
    // Creates the window, hidden until run(). On a background `target` the
    // form hears no presses.
    Program(const runtime::WindowTarget& target, std::unique_ptr<runtime::Platform> platform);

    // Loads the form, shows the window and runs until the program ends;
    // returns the exit status. On a platform whose host calls it back (a
    // browser) it returns once the window is shown, and the Program must
    // outlive it.
    int run() { return m_window.run(m_form); }

    // The ticks the form has run: the page's tests and benchmark compare
    // them with the clock.
    [[nodiscard]] std::uint64_t ticks() const { return m_window.ticks_fired(); }

    // Where it stands, for another instance to go on from.
    [[nodiscard]] ProgramState state() const { return {m_window.carry(), m_form.state()}; }
    // Before run(): goes on from `state`, another instance's, instead of
    // starting the rays afresh. Fails where no run reaches that state,
    // which then counts for nothing.
    runtime::Status resume(const ProgramState& state);

private:
    runtime::WindowRuntime m_window;
    Form1 m_form;
};

} // namespace rays
