#include "window/x11/server_deadline.h"

#include "form/printable.h"
#include "form/status.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

namespace runtime {
namespace {

// All the handler needs, made before the timer is armed: it only writes.
char g_line[512];
std::size_t g_length = 0;
// Standard error as it was when armed: while xcb connects, what it writes
// there itself is caught in a pipe (x11_connection.cpp).
int g_stderr = -1;
struct sigaction g_before{};
int g_depth = 0; // stretches within stretches

void arm() {
    itimerval limit{};
    limit.it_value.tv_sec = kServerAnswerLimit.count();
    setitimer(ITIMER_REAL, &limit, nullptr);
}

extern "C" void on_deadline(int) {
    if (g_stderr >= 0) (void)!write(g_stderr, g_line, g_length);
    _exit(1);
}

} // namespace

ServerDeadline::ServerDeadline(const std::string& display) {
    if (g_depth++ > 0) {
        arm();
        return;
    }
    std::string line = run_time_error_line("X display " + printable(display) + ": no answer within " +
                                           std::to_string(kServerAnswerLimit.count()) + " s");
    if (line.size() > sizeof g_line) line.replace(sizeof g_line - 4, std::string::npos, "...\n");
    g_length = line.size();
    std::memcpy(g_line, line.data(), g_length);
    g_stderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);

    struct sigaction action{};
    action.sa_handler = on_deadline;
    sigfillset(&action.sa_mask);
    sigaction(SIGALRM, &action, &g_before);
    arm();
}

ServerDeadline::~ServerDeadline() {
    if (--g_depth > 0) {
        arm(); // the rest of the stretch around it
        return;
    }
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &g_before, nullptr);
    if (g_stderr >= 0) close(g_stderr);
    g_stderr = -1;
}

} // namespace runtime
