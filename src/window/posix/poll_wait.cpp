#include "window/posix/poll_wait.h"

#include "form/status.h"

#include <cerrno>
#include <climits>
#include <poll.h>

namespace runtime {

int wait_ms(LoopClock::time_point then, LoopClock::time_point now) {
    if (then == LoopClock::time_point::max()) return -1;
    if (now >= then) return 0;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(then - now).count();
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

PollWait::Woken PollWait::wait(int fd, short events, LoopClock::time_point until) {
    pollfd fds[2] = {{m_quit_signals.fd(), POLLIN, 0}, {fd, events, 0}};
    const int ready = poll(fds, fd >= 0 ? 2 : 1, wait_ms(until, LoopClock::now()));
    if (ready < 0 && errno != EINTR && errno != EAGAIN) throw RuntimeError("event loop", "poll failed");
    if (ready <= 0) return {};
    return {.quit = fds[0].revents != 0,
            .readable = (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0,
            .writable = (fds[1].revents & POLLOUT) != 0};
}

} // namespace runtime
