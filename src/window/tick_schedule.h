// When the event loop wakes, and which of the form's ticks each wake fires.
//
// Ticks come from the clock: one every interval, on a grid that starts when
// the window is made. Whether the window can be seen and when the display
// takes a picture only decide when the pixels go out, and so when the loop
// wakes to draw. While the window is visible a picture goes out for every
// display frame in which a tick fell due, and none for a frame in which
// none did: each tick reaches the screen by the display's next frame. A
// display that asks for each picture (a compositor's frame callbacks, a
// browser's animation frames) sets the moments itself: the loop draws as
// soon as a tick is due and the frame asked for has come. Otherwise the
// loop keeps frames of the display's interval: on the moments the platform
// says a picture must go out to make the next frame (a vblank, less the
// time to send it), or, where it cannot tell, on a grid of its own from the
// first picture. While the window is hidden the loop wakes once a second.
// A wake sooner than that (input, a map, an expose) fires nothing: the
// ticks keep for the wake that draws them, and none is lost. A wake later
// than planned, on purpose, fires every tick due by then, in order.
//
// Only a stall drops ticks: a wake after the platform says the program was
// stopped (SIGCONT, a page resumed) later than the plan made before the
// sleep by more than the timer's jitter allowance, or one so late that the
// machine must have frozen. The ticks due by the plan fire, those missed
// since are dropped, and the grid starts again from the wake, without a
// burst. A busy machine's late wake is no stall: every tick fires. Where the
// host puts wakes off on its own terms (a browser slowing a hidden tab's
// timers), only a wake after it says it had stopped the program can be one.
//
// The schedule never reads the clock: the loop passes in when it woke.
#pragma once

#include "window/fixed_rate_timer.h"

#include <algorithm>
#include <chrono>

namespace runtime {

class TickSchedule {
public:
    using Clock = FixedRateTimer::Clock;

    // How the window's pixels go out at a moment.
    struct Outlook {
        bool visible = false;
        // Between two frames of the display the window is on.
        Clock::duration frame_interval{};
        // The display asks for each picture: a frame callback, an animation
        // frame. The loop keeps no frames of its own.
        bool display_asks = false;
        // While a frame asked of the compositor has not come, until when it
        // is waited for; the clock's epoch when none is.
        Clock::time_point frame_awaited_until{};
        // A moment by which a picture must go out to make a display frame,
        // where the platform knows one; the others are a frame interval
        // apart. The clock's epoch where it does not know.
        Clock::time_point frame_due{};
    };

    TickSchedule(Clock::duration interval, Clock::time_point start);

    [[nodiscard]] Clock::duration interval() const { return m_timer.interval(); }
    // The deadline of the next tick to fire.
    [[nodiscard]] Clock::time_point next_tick() const { return m_timer.deadline(); }

    // The loop was busy on purpose until `now` (loading the form and showing
    // the window, drawing the rays again at a new resolution): however long
    // that took, it was no stall, and every tick due meanwhile fires.
    void busy_until(Clock::time_point now) { m_planned = std::max(m_planned, now); }
    // Before the sleep: when to wake for the next ticks. The wake that
    // follows is judged against it.
    Clock::time_point plan(const Outlook& outlook);
    // After a wake at `now`, with the window as it is then: the ticks to
    // fire now; none when they wait for a later wake. Whether it came after
    // a stall is judged by why it may be late (`lateness`) and by when the
    // sleep ended (`slept_until`, `now` when not given), so that the
    // platform's own work on waking is never taken for one. A wake that is
    // no stall fires every tick due by then, however late it came.
    FixedRateTimer::DueTicks wake(Clock::time_point now, const Outlook& outlook,
                                  FixedRateTimer::Lateness lateness = FixedRateTimer::Lateness::kUnknown,
                                  Clock::time_point slept_until = {});

private:
    [[nodiscard]] Clock::time_point draw_at(const Outlook& outlook) const;
    // The first moment at or after `t` at which a picture makes a frame.
    [[nodiscard]] Clock::time_point frame_at_or_after(Clock::time_point t, const Outlook& outlook) const;

    FixedRateTimer m_timer;
    Clock::time_point m_drawn; // the deadline of the last tick fired
    bool m_fired_any = false;
    // Where the platform cannot tell when the display takes a picture, the
    // loop's own frames start from the first picture.
    Clock::time_point m_own_frames;
    Clock::time_point m_planned;
};

} // namespace runtime
