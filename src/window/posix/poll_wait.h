// How a platform on a POSIX system sleeps between two turns of the loop:
// in poll(), on the quit signals and, when the platform asks, its display
// connection.
#pragma once

#include "window/platform.h"
#include "window/posix/quit_signals.h"

namespace runtime {

// Whole milliseconds from `now` to `then` for poll(), rounded up so that a
// wait never ends before it; 0 when it has passed, -1 (no limit) for
// time_point::max().
int wait_ms(LoopClock::time_point then, LoopClock::time_point now);

class PollWait {
public:
    explicit PollWait(QuitSignals& quit_signals) : m_quit_signals(quit_signals) {}

    // From now on a quit signal ends the wait instead of the process.
    void start() { m_quit_signals.deliver_to_loop(); }

    struct Woken {
        bool quit = false;
        bool readable = false; // `fd` has input, or was hung up on
        bool writable = false;
    };
    // Sleeps until `until`, a quit signal, or `fd` ready for `events`
    // (POLLIN, POLLOUT); `fd` -1 is not watched. A signal that is not a
    // quit signal ends it early with nothing woken.
    Woken wait(int fd, short events, LoopClock::time_point until);

private:
    QuitSignals& m_quit_signals;
};

} // namespace runtime
