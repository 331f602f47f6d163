/*
 * Sleeps in poll() on the quit-signal pipe and, when asked, one display descriptor until a
 * deadline, and reports what ended the sleep as a Woken. Both wait() forms poll first and then
 * take the SIGCONT note, so the one wait that follows a stop reports it.
 */
#include "window/posix/poll_wait.h"

#include "form/status.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>

namespace runtime {

int wait_ms(LoopClock::time_point then, LoopClock::time_point now) {
    if (then == LoopClock::time_point::max()) return -1;
    if (now >= then) return 0;
    // Rounded up: 1.2 ms left becomes 2, since 1 would wake before `then` and cost an empty turn.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(then - now).count();
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

PollWait::Woken PollWait::wait(int fd, short events, LoopClock::time_point until) {
    Woken woken = poll_once(fd, events, until);
    woken.continued = m_quit_signals.take_continued();
    return woken;
}

PollWait::Woken PollWait::poll_once(int fd, short events, LoopClock::time_point until) {
    pollfd fds[2] = {{m_quit_signals.fd(), POLLIN, 0}, {fd, events, 0}};
    // With `fd` -1 only the quit pipe goes to poll(); fds[1].revents then stays 0.
    const int ready = poll(fds, fd >= 0 ? 2 : 1, wait_ms(until, LoopClock::now()));
    if (ready < 0 && errno != EINTR && errno != EAGAIN) throw RuntimeError("event loop", "poll failed");
    // A timeout, or a signal such as SIGCONT interrupting poll(), wakes nothing.
    if (ready <= 0) return {};
    const bool readable = (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    return {.quit = fds[0].revents != 0,
            .readable = readable,
            .fresh = readable,
            .writable = (fds[1].revents & POLLOUT) != 0};
}

PollWait::Woken PollWait::wait(int fd, short events, LoopClock::time_point watch_from, LoopClock::time_point until) {
    Woken woken = watched_wait(fd, events, watch_from, until);
    woken.continued = m_quit_signals.take_continued();
    return woken;
}

PollWait::Woken PollWait::watched_wait(int fd, short events, LoopClock::time_point watch_from,
                                       LoopClock::time_point until) {
    const LoopClock::time_point quiet = std::min(watch_from, until);
    // A watch that starts now or earlier needs no quiet stretch first.
    if (quiet <= LoopClock::now()) return poll_once(fd, events, until);
    const Woken woken = poll_once(-1, 0, quiet);
    if (woken.quit) return woken;
    // Time is up: whatever came meanwhile is read without a further wait.
    if (LoopClock::now() >= until) return {.unwatched = true};
    // What came while the connection was not watched is there at once.
    Woken already = poll_once(fd, events, LoopClock::time_point{});
    already.fresh = false;
    if (already.quit || already.readable || already.writable) return already;
    return poll_once(fd, events, until);
}

} // namespace runtime
