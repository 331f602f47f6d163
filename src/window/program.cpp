#include "window/program.h"

#include <cstdio>
#include <utility>

namespace rays {

Program::Program(const runtime::WindowTarget& target, std::unique_ptr<runtime::Platform> platform)
    : m_window(Form1::kDescription, target, std::move(platform)), m_form(m_window) {
#ifdef RAYS_TICK_LOG
    // rays-tick-log: the same program, telling benchmarks and tests when
    // each tick ran and reached the screen.
    m_window.set_tick_log(stderr);
#endif
}

runtime::Status Program::resume(const ProgramState& state) {
    if (!Form1::reachable(state.form)) return runtime::Status::failure("not a state the rays reach");
    const runtime::Status status = m_window.resume(state.runtime);
    if (!status.failed()) m_form.resume(state.form);
    return status;
}

} // namespace rays
