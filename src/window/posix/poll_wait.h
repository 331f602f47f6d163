// How a platform on a POSIX system sleeps between two turns of the loop:
// in poll(), on the quit signals and, when the platform asks, its display
// connection.
#pragma once

#include "window/platform.h"
#include "window/posix/quit_signals.h"

namespace runtime {

// A wait no longer than this leaves the display connection unwatched:
// input waits for its end, too short for anyone to notice, and the program
// wakes once for all the server says meanwhile rather than for each thing.
inline constexpr auto kInputWaitsAtMost = std::chrono::milliseconds(50);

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
        // It became readable while the wait watched it, not before: what
        // arrived came just now.
        bool fresh = false;
        bool writable = false;
        // `fd` was not watched when the wait ended: input may wait there.
        bool unwatched = false;
        // The program had been stopped (SIGSTOP, SIGCONT) since the last
        // wait ended.
        bool continued = false;
        [[nodiscard]] bool to_read() const { return readable || unwatched; }
    };
    // Sleeps until `until`, a quit signal, or `fd` ready for `events`
    // (POLLIN, POLLOUT); `fd` -1 is not watched. A signal that is not a
    // quit signal ends it early with nothing woken.
    Woken wait(int fd, short events, LoopClock::time_point until);
    // The same, but `fd` is watched only from `watch_from` on: what arrives
    // before then would wake the program for little, and is read when the
    // wait ends (or at once when the wait goes on from `watch_from`).
    Woken wait(int fd, short events, LoopClock::time_point watch_from, LoopClock::time_point until);

private:
    Woken poll_once(int fd, short events, LoopClock::time_point until);
    Woken watched_wait(int fd, short events, LoopClock::time_point watch_from, LoopClock::time_point until);

    QuitSignals& m_quit_signals;
};

} // namespace runtime
