// When the event loop wakes, and which of the form's ticks each wake fires.
//
// Ticks come from the clock: one every interval, on a grid that starts when
// the window is made. Whether the window can be seen and whether the
// display has taken the last picture only decide when the pixels go out,
// and so when the loop wakes to draw: at most once per display frame, and
// once every kLeastPictureInterval, while the window is visible, once a
// second while it is hidden, and, while a
// picture sent is awaited, when the display takes it. A wake sooner than
// that (input, a map, an expose) fires nothing: the ticks keep for the
// wake that draws them, and none is lost. A wake later than planned, on
// purpose, fires every tick due by then, in order.
//
// Only a wake later than the plan made before the sleep, by more than the
// timer's jitter allowance, is a stall (SIGSTOP, a machine that froze): the
// ticks due by the plan fire, those missed since are dropped, and the grid
// starts again from the wake, without a burst. Where the host puts wakes
// off on its own terms (a browser slowing a hidden tab's timers), only a
// wake after it says it had stopped the program can be one.
//
// The schedule never reads the clock: the loop passes in when it woke.
#pragma once

#include "window/fixed_rate_timer.h"

#include <algorithm>
#include <chrono>

namespace runtime {

// While the window can be seen, a picture at most this often: 25 a second,
// four rays each, where the eye sees motion from about 24. Each picture is
// a wake, and a wake costs, in a virtual machine above all: measured with
// bench/live at 1920x1080 (medians of 4 runs), rays' CPU was 0.92 % of a
// core at 50 pictures a second, 0.68 % at 33 and 0.56 % at 25, its X
// server's 0.70, 0.58 and 0.55 %.
inline constexpr auto kLeastPictureInterval = std::chrono::milliseconds(40);

class TickSchedule {
public:
    using Clock = FixedRateTimer::Clock;

    // How the window's pixels go out at a moment.
    struct Outlook {
        bool visible = false;
        // Between two frames of the display the window is on.
        Clock::duration frame_interval{};
        // While a frame asked of the compositor has not come, until when it
        // is waited for; the clock's epoch when none is.
        Clock::time_point frame_awaited_until{};
    };

    TickSchedule(Clock::duration interval, Clock::time_point start);

    [[nodiscard]] Clock::duration interval() const { return m_timer.interval(); }

    // The loop was busy on purpose until `now` (loading the form and showing
    // the window, drawing the rays again at a new resolution): however long
    // that took, it was no stall, and every tick due meanwhile fires.
    void busy_until(Clock::time_point now) { m_planned = std::max(m_planned, now); }
    // Before the sleep: when to wake for the next ticks. The wake that
    // follows is judged against it.
    Clock::time_point plan(const Outlook& outlook);
    // After a wake at `now`, with the window as it is then: the ticks to
    // fire now; none when they wait for a later wake. A wake that cannot be
    // a stall (`may_stall` false: the host put it off, the program ran on)
    // fires every tick due by then, however late it came.
    FixedRateTimer::DueTicks wake(Clock::time_point now, const Outlook& outlook, bool may_stall = true);

private:
    [[nodiscard]] Clock::time_point draw_at(const Outlook& outlook) const;

    FixedRateTimer m_timer;
    Clock::time_point m_drawn; // the deadline of the last tick fired
    bool m_fired_any = false;
    Clock::time_point m_planned;
};

} // namespace runtime
