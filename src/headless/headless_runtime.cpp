/*
 * Runs a form on a pixel buffer in memory. The constructor seeds the generator, then attaches and
 * clears the canvas; run() loads the form and drives its ticks in a loop until the count is
 * reached or the form ends the program.
 */
#include "headless/headless_runtime.h"

namespace runtime {

HeadlessRuntime::HeadlessRuntime(int width, int height, double dpi, std::uint64_t seed)
    : CanvasRuntime(dpi), m_pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)),
      m_seed(seed) {
    m_random.seed_with(seed);
    // The stride is width * 4 bytes: one 32-bit pixel per column.
    check(m_canvas.attach(m_pixels.data(), width, height, width * 4), "image");
    check(m_canvas.clear(), "clear");
}

Status HeadlessRuntime::set_window_state(int state) {
    if (state < kNormal || state > kMaximised) return Status::failure("unknown window state");
    m_window_state = state;
    return Status::ok();
}

void HeadlessRuntime::run(Form& form, long ticks, const std::function<void(long)>& progress) {
    constexpr long kProgressEvery = 1000;
    form.load();
    long done = 0;
    // ended() is tested before each tick, so a form that ends the program in load() runs none.
    while (done < ticks && !ended()) {
        form.timer_tick();
        m_canvas.take_damage(); // nothing to present
        ++done;
        // The done < ticks test keeps a final multiple of 1000 from being heard twice: with ticks
        // 2000, progress hears 1000, then 2000 once after the loop.
        if (progress && done % kProgressEvery == 0 && done < ticks) progress(done);
    }
    if (progress) progress(done);
}

} // namespace runtime
