// How long the start waits for the X server. A server that accepts the
// connection and never answers (a stopped one, or another program listening
// on its socket) would otherwise hold the program forever, with no window
// and no word: xcb waits without a limit, inside its own calls (the
// connection's setup, every reply).
//
// So each stretch of the start that waits on the server runs under a timer:
// past the limit the process ends at once, with the run-time error's one
// line and status 1, as a quit signal ends it while it waits
// (quit_signals.h). Nothing is left behind: the picture's shared memory is
// a memfd or a System V segment already marked for removal.
#pragma once

#include <chrono>
#include <string>

namespace runtime {

inline constexpr auto kServerAnswerLimit = std::chrono::seconds(2);

class ServerDeadline {
public:
    // Arms the timer; `display` names the server in the line. A stretch
    // within another starts the limit again, and so does its end for the
    // rest of the outer one.
    explicit ServerDeadline(const std::string& display);
    ServerDeadline(const ServerDeadline&) = delete;
    ServerDeadline& operator=(const ServerDeadline&) = delete;
    ~ServerDeadline();
};

} // namespace runtime
