// The window runtime: a form in a real window on the desktop.
//
// One event loop serves the form. The platform sleeps until the moment the
// loop asked for, or until something arrives, and tells the loop what did;
// then the loop takes its turn: it fires every tick that fell due, in
// order, and presents the pixels they changed at once. The ticks come from
// the clock; the window's visibility and the display's frames only decide
// when they are drawn (TickSchedule), so rays per second stay those of the
// form's timer.
//
// The canvas draws straight into the platform's kept picture; an expose
// only presents it again. Where the compositor reads the picture in place,
// the platform moves it as soon as the compositor gives memory back
// (claim_released_picture()), and at the latest before the next drawing
// (claim_picture()).
#pragma once

#include "draw/canvas_runtime.h"
#include "form/form.h"
#include "form/window_target.h"
#include "window/platform.h"
#include "window/tick_schedule.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

namespace runtime {

class WindowRuntime final : public CanvasRuntime, private EventLoop {
public:
    using Clock = TickSchedule::Clock;

    // Creates the form's window on `platform`, hidden until run(). On a
    // background `target` the form hears no presses.
    WindowRuntime(const FormDescription& description, const WindowTarget& target,
                  std::unique_ptr<Platform> platform);

    WindowRuntime(const WindowRuntime&) = delete;
    WindowRuntime& operator=(const WindowRuntime&) = delete;
    ~WindowRuntime() override;

    // For benchmarks: a line per tick (and per step of the start) on `log`,
    // with the monotonic clock in nanoseconds.
    void set_tick_log(std::FILE* log) {
        m_tick_log = log;
        m_platform->log_presents(log);
    }

    Status set_window_state(int state) override;

    // Loads the form, shows the window and delivers events until the form
    // ends the program, the window is closed or a quit is asked for.
    // Returns the exit status. On a platform whose host calls it back (a
    // browser) it returns once the window is shown, and the loop goes on
    // from the host's callbacks: the runtime and the form must outlive it.
    int run(Form& form);

    // The ticks fired since the window was made.
    [[nodiscard]] std::uint64_t ticks_fired() const { return m_ticks_fired; }

    // What the runtime holds of a running form: enough for another
    // instance of the program to go on from where this one stands, with
    // the form's own state beside it.
    struct Carried {
        std::uint64_t ticks_fired = 0;
        Clock::time_point next_tick; // on the loop's clock, which both instances read
        std::uint64_t random = 0;
        Canvas::Drawing drawing;
    };
    [[nodiscard]] Carried carry() const;
    // Before run(): goes on from `carried` instead of loading the form, whose
    // own state the caller gave back to it. The picture shows the carried
    // drawing, and the ticks keep to the carried grid.
    Status resume(const Carried& carried);

private:
    std::optional<Clock::time_point> turn(Clock::time_point now, Wake woke, Clock::time_point slept_until) override;
    using EventLoop::turn;
    void mouse_down(std::int16_t button, std::int16_t shift, int x, int y) override;
    void close_requested() override { end(); }
    void picture_changed() override;
    void attach_canvas();
    void claim_picture();

    [[nodiscard]] TickSchedule::Outlook outlook() const;
    // Why a wake that `woke` ended may have come late.
    [[nodiscard]] FixedRateTimer::Lateness lateness(Wake woke) const;
    void present();
    void log(const char* what, Clock::time_point at, Clock::time_point deadline = {},
             Clock::time_point presented = {}) const;

    const FormDescription m_description; // a copy: the caller's may be a temporary
    // False on a background (WindowTarget::background()): the presses a
    // platform reports there go nowhere.
    const bool m_presses_to_form;
    std::unique_ptr<Platform> m_platform;
    Form* m_form = nullptr;
    // The form's timer runs from the window's creation, so the first ray is
    // drawn as soon as the window is up.
    TickSchedule m_schedule;
    bool m_resumed = false; // the form goes on from another instance, unloaded
    bool m_present_all = true;
    bool m_was_visible = false;
    std::FILE* m_tick_log = nullptr;
    std::uint64_t m_ticks_fired = 0;
};

} // namespace runtime
