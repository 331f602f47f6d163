#include "window/tick_schedule.h"

#include <algorithm>

namespace runtime {
namespace {

// While nothing can be seen, the picture still follows the timer, in one
// batch of ticks a second.
constexpr auto kHiddenWakeInterval = std::chrono::seconds(1);

} // namespace

TickSchedule::TickSchedule(Clock::duration interval, Clock::time_point start)
    : m_timer(interval, start), m_drawn(start), m_planned(start) {}

TickSchedule::Clock::time_point TickSchedule::frame_at_or_after(Clock::time_point t, const Outlook& outlook) const {
    const Clock::time_point due = outlook.frame_due != Clock::time_point{} ? outlook.frame_due : m_own_frames;
    const Clock::duration frame = outlook.frame_interval;
    if (frame <= Clock::duration::zero()) return t;
    if (t <= due) return due - (due - t) / frame * frame;
    return due + (t - due + frame - Clock::duration(1)) / frame * frame;
}

TickSchedule::Clock::time_point TickSchedule::draw_at(const Outlook& outlook) const {
    // The first tick goes out at once: the program starts in a blink.
    const Clock::time_point tick = m_timer.deadline();
    if (!m_fired_any) return tick;
    if (!outlook.visible) return m_timer.deadline_from(m_drawn + kHiddenWakeInterval);
    // Waiting for the compositor's frame, the ticks go with it: a wake
    // before it would draw what could not be shown sooner anyway. (A frame
    // awaited past its time has made the window count as hidden.)
    if (outlook.display_asks) return std::max(tick, outlook.frame_awaited_until);
    return frame_at_or_after(tick, outlook);
}

TickSchedule::Clock::time_point TickSchedule::plan(const Outlook& outlook) {
    m_planned = draw_at(outlook);
    return m_planned;
}

FixedRateTimer::DueTicks TickSchedule::wake(Clock::time_point now, const Outlook& outlook,
                                            FixedRateTimer::Lateness lateness, Clock::time_point slept_until) {
    const Clock::time_point woke_at = slept_until == Clock::time_point{} ? now : std::min(slept_until, now);
    const bool stalled = m_timer.stalled(m_planned, woke_at, lateness);
    // A wake before its time (input, an expose) draws nothing: the ticks
    // keep for the next. The time is the plan's, or sooner where the window
    // has changed since (a frame that came, a window shown again).
    if (!stalled && now < std::min(m_planned, draw_at(outlook))) return {};
    const FixedRateTimer::DueTicks due = m_timer.take_due(stalled ? m_planned : now, now, stalled);
    if (due.count > 0) {
        m_drawn = due.first + (due.count - 1) * m_timer.interval();
        if (!m_fired_any) m_own_frames = due.first;
        m_fired_any = true;
    }
    // After a stall the grid starts again from the wake, as though a tick
    // had just been drawn.
    if (stalled) m_drawn = now;
    return due;
}

} // namespace runtime
