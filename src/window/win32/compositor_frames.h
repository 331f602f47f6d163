// The desktop compositor's frames. Where Windows composes the desktop (DWM:
// always from Windows 8, with Aero on Windows 7), a window's picture drawn
// before a vblank is composed then and shown at the next one: pictures
// that go out just before its vblanks reach the screen soonest, each a
// frame after its ticks fell due at most. The compositor says when its last
// vblank was, on the performance counter, and its period.
//
// The loop's wait is a timer set to those moments. DwmFlush, which blocks
// until the next composition, would need a thread of its own beside the
// message queue, and a wake of this one for each frame: the same pictures
// at twice the wakes.
#pragma once

#include "window/platform.h"

#include <windows.h>

#include <chrono>
#include <cstdint>

namespace runtime {

// A count of the performance counter at `frequency` counts a second, on the
// loop's clock: the C++ library's steady clock on Windows reads the same
// counter, in nanoseconds.
LoopClock::time_point from_performance_counter(std::int64_t count, std::int64_t frequency);

struct DisplayFrames {
    std::chrono::nanoseconds interval;
    // A moment by which a picture must go out to make a frame, the others
    // `interval` apart; the clock's epoch where none is known.
    LoopClock::time_point due{};
};

class CompositorFrames {
public:
    // The frames of a display that refreshes every `interval`: the
    // compositor's where it composes at about that rate (its period is the
    // exact one, where a display's rate is given in whole hertz), else
    // `interval` alone (no compositor, or one that follows another
    // display). Asks the compositor again once a second, as its period
    // drifts from the loop's clock.
    DisplayFrames frames(std::chrono::nanoseconds interval, LoopClock::time_point now);

private:
    LoopClock::time_point m_asked_at{};
    LoopClock::time_point m_vblank{}; // the epoch: no compositor's frames
    std::chrono::nanoseconds m_period{};
};

} // namespace runtime
