// A fixed-rate timer on the monotonic clock.
//
// Deadlines follow each other at exactly the interval, so ticks do not drift.
// The event loop may wake later than a deadline on purpose (when the display
// takes its next frame, once a second while the window is hidden) and then
// fires every tick that fell due, in order. After a stall past the wake it
// planned before it slept (SIGSTOP, a machine that froze) the ticks missed
// meanwhile are dropped and the next one comes an interval from now: no
// burst. TickSchedule decides the wakes.
#pragma once

#include <algorithm>
#include <chrono>

namespace runtime {

class FixedRateTimer {
public:
    using Clock = std::chrono::steady_clock;

    FixedRateTimer(Clock::duration interval, Clock::time_point start)
        : m_interval(interval), m_deadline(start + interval) {}

    [[nodiscard]] Clock::duration interval() const { return m_interval; }
    [[nodiscard]] Clock::time_point deadline() const { return m_deadline; }
    [[nodiscard]] bool due(Clock::time_point now) const { return now >= m_deadline; }

    // The first deadline at or after `t`: a wake there draws its tick at
    // once, and the ticks before it at most an interval late.
    [[nodiscard]] Clock::time_point deadline_from(Clock::time_point t) const {
        if (t <= m_deadline) return m_deadline;
        const auto intervals = (t - m_deadline + m_interval - Clock::duration(1)) / m_interval;
        return m_deadline + intervals * m_interval;
    }

    struct DueTicks {
        Clock::time_point first; // the deadline of the first of them
        int count = 0;
    };

    // Why a wake may have come late.
    enum class Lateness {
        kPutOff,  // the host put it off on its own terms (a browser): never a stall
        kUnknown, // nobody says: only a machine that froze is so late
        kStopped, // the program was stopped and let go on (SIGCONT, a page's resume)
    };

    // A wake this much later than planned, said to follow a stop, is the
    // machine's ordinary jitter after it (a busy core, a virtual machine's
    // hiccup), not the stop: every tick still fires.
    static constexpr Clock::duration kJitter = std::chrono::milliseconds(100);
    // Nobody saying why, a wake this much later than planned is a busy
    // machine's, which may keep a runnable program waiting a tenth of a
    // second and more: every tick still fires. Later still, the machine
    // froze (a virtual machine paused), and that counts as a stop.
    static constexpr Clock::duration kFrozen = std::chrono::seconds(1);

    // Whether a wake at `now` for one planned at `planned` came after a stall.
    [[nodiscard]] bool stalled(Clock::time_point planned, Clock::time_point now, Lateness lateness) const {
        switch (lateness) {
        case Lateness::kPutOff: return false;
        case Lateness::kUnknown: return now - planned > kFrozen;
        case Lateness::kStopped: return now - planned > std::max(m_interval, kJitter);
        }
        return false;
    }

    // The ticks due by `until`, whose deadlines the timer then leaves
    // behind; after a stall the next comes an interval after `now`.
    DueTicks take_due(Clock::time_point until, Clock::time_point now, bool stalled) {
        DueTicks due{m_deadline, 0};
        while (m_deadline <= until) {
            m_deadline += m_interval;
            ++due.count;
        }
        if (stalled) m_deadline = now + m_interval;
        return due;
    }

private:
    Clock::duration m_interval;
    Clock::time_point m_deadline;
};

} // namespace runtime
