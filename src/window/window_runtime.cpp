#include "window/window_runtime.h"

#include "form/units.h"

namespace runtime {
namespace {

long long nanoseconds(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

} // namespace

WindowRuntime::WindowRuntime(const FormDescription& description, const WindowTarget& target,
                             std::unique_ptr<Platform> platform)
    : CanvasRuntime(platform->dpi()), m_description(description), m_presses_to_form(!target.background()),
      m_platform(std::move(platform)),
      m_schedule(std::chrono::milliseconds(description.timer_interval_ms), m_platform->now()) {
    const double dpi = m_platform->dpi();
    m_platform->create_window({description.caption, "rays",
                               twips_to_pixels(description.client_width_twips, dpi),
                               twips_to_pixels(description.client_height_twips, dpi)});
    picture_changed();
}

WindowRuntime::~WindowRuntime() {
    // The canvas draws on the platform's pixels: let go of them first.
    (void)m_canvas.attach(nullptr, 0, 0, 0);
}

Status WindowRuntime::set_window_state(int state) { return m_platform->set_window_state(state); }

void WindowRuntime::attach_canvas() {
    const Picture picture = m_platform->picture();
    check(m_canvas.attach(picture.pixels, picture.width, picture.height, picture.stride, picture.order),
          "window picture");
}

void WindowRuntime::picture_changed() {
    // The old picture may be gone: the new one first. At a new resolution
    // the rays since the last wipe are then drawn again on it, as if they
    // had been drawn at that resolution from the start; a picture of the
    // same size may still be the compositor's, so it is claimed first.
    attach_canvas();
    const double dpi = m_platform->dpi();
    if (kTwipsPerInch / dpi != m_canvas.twips_per_pixel()) {
        claim_picture();
        m_canvas.set_dpi(dpi);
    }
    // A new picture is work done on purpose: memory made and filled, up to
    // a phase of rays drawn again (a tenth of a second or more at 4K), on
    // Wayland libdecor's title bar drawn anew at the window's size. However
    // long a busy machine takes over it, the ticks due meanwhile are late,
    // not lost to a stall.
    m_schedule.busy_until(m_platform->now());
    m_present_all = true;
}

void WindowRuntime::claim_picture() {
    // Nothing was drawn since the picture was last presented: the canvas
    // has no damage to lose.
    if (m_platform->claim_picture()) attach_canvas();
}

void WindowRuntime::mouse_down(std::int16_t button, std::int16_t shift, int x, int y) {
    // Presses may come queued behind the one that ended the program.
    if (!m_presses_to_form || ended()) return;
    claim_picture();
    const double tpp = m_canvas.twips_per_pixel();
    m_form->mouse_down(button, shift, static_cast<float>(x * tpp), static_cast<float>(y * tpp));
}

FixedRateTimer::Lateness WindowRuntime::lateness(Wake woke) const {
    using Lateness = FixedRateTimer::Lateness;
    if (woke == Wake::kResumed) return Lateness::kStopped;
    return m_platform->late_wakes_are_stalls() ? Lateness::kUnknown : Lateness::kPutOff;
}

TickSchedule::Outlook WindowRuntime::outlook() const {
    return {.visible = m_platform->visible(),
            .frame_interval = std::chrono::duration_cast<Clock::duration>(m_platform->frame_interval()),
            .display_asks = m_platform->display_asks_for_frames(),
            .frame_awaited_until = m_platform->frame_awaited_until(),
            .frame_due = m_platform->frame_due()};
}

void WindowRuntime::present() {
    if (m_present_all) {
        m_present_all = false;
        m_canvas.take_damage();
        if (m_platform->visible()) m_platform->present_all();
        return;
    }
    if (m_canvas.damage().empty()) return;
    // While the window cannot be seen the picture goes on changing; it is
    // shown whole when the window comes back.
    if (m_platform->visible()) m_platform->present(m_canvas.damage());
    m_canvas.take_damage();
}

void WindowRuntime::log(const char* what, Clock::time_point at, Clock::time_point deadline,
                        Clock::time_point presented) const {
    if (deadline == Clock::time_point{})
        std::fprintf(m_tick_log, "step %s %lld\n", what, nanoseconds(at));
    else
        std::fprintf(m_tick_log, "%s %lld %lld %lld\n", what, nanoseconds(at), nanoseconds(deadline),
                     nanoseconds(presented));
}

WindowRuntime::Carried WindowRuntime::carry() const {
    return {m_ticks_fired, m_schedule.next_tick(), m_random.state(), m_canvas.drawing()};
}

Status WindowRuntime::resume(const Carried& carried) {
    const Status status = m_canvas.take_up(carried.drawing);
    if (status.failed()) return status;
    m_random.seed_with(carried.random);
    m_ticks_fired = carried.ticks_fired;
    m_schedule = TickSchedule(m_schedule.interval(), carried.next_tick - m_schedule.interval());
    m_resumed = true;
    m_present_all = true;
    return Status::ok();
}

int WindowRuntime::run(Form& form) {
    m_form = &form;
    if (m_tick_log) log("window", m_platform->now());
    if (!m_resumed) form.load();
    if (ended()) return 0;
    m_platform->show();
    if (m_tick_log) log("show", m_platform->now());
    m_was_visible = m_platform->visible();
    m_schedule.busy_until(m_platform->now());
    m_platform->run(*this);
    return 0;
}

std::optional<WindowRuntime::Clock::time_point> WindowRuntime::turn(Clock::time_point now, Wake woke,
                                                                    Clock::time_point slept_until) {
    if (woke == Wake::kQuit) end();
    if (ended()) return std::nullopt;
    if (m_platform->claim_released_picture()) attach_canvas();
    // A window that comes into view shows the picture as it is now, with
    // the ticks due by now: at the start, its first picture carries the
    // first rays.
    const bool visible = m_platform->visible();
    if (visible && !m_was_visible) m_present_all = true;
    m_was_visible = visible;

    FixedRateTimer::DueTicks due{};
    if (m_description.timer_enabled)
        due = m_schedule.wake(now, outlook(), lateness(woke), slept_until);
    if (due.count > 0) claim_picture();
    for (int i = 0; i < due.count && !ended(); ++i, ++m_ticks_fired) m_form->timer_tick();
    if (ended()) return std::nullopt;
    present();
    if (m_tick_log && due.count > 0) {
        const Clock::time_point presented = m_platform->now();
        for (int i = 0; i < due.count; ++i) log("tick", now, due.first + i * m_schedule.interval(), presented);
    }
    // After present(), which may have sent a picture whose frame is now
    // awaited.
    if (!m_description.timer_enabled) return Clock::time_point::max();
    return m_schedule.plan(outlook());
}

} // namespace runtime
