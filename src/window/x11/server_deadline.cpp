#include "window/x11/server_deadline.h"

#include "form/printable.h"
#include "form/status.h"

#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace runtime {
namespace {

// All the handler needs, made before the timer is armed: it only writes.
char g_line[512];
std::size_t g_length = 0;
// Standard error as it was when armed: while xcb connects, what it writes
// there itself is caught (stderr_capture.h).
int g_stderr = -1;
struct sigaction g_before{};
timer_t g_timer{};
bool g_timer_made = false;
int g_depth = 0; // stretches within stretches

void arm() {
    itimerspec limit{};
    limit.it_value.tv_sec = kServerAnswerLimit.count();
    if (g_timer_made) timer_settime(g_timer, 0, &limit, nullptr);
}

extern "C" void on_deadline(int sig, siginfo_t* info, void*) {
    if (info->si_code != SI_TIMER) {
        // Not our timer but someone's SIGALRM: it does what it would
        // have done, once this handler returns.
        sigaction(sig, &g_before, nullptr);
        raise(sig);
        return;
    }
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
    action.sa_sigaction = on_deadline;
    action.sa_flags = SA_SIGINFO;
    sigfillset(&action.sa_mask);
    sigaction(SIGALRM, &action, &g_before);
    sigevent expiry{};
    expiry.sigev_notify = SIGEV_SIGNAL;
    expiry.sigev_signo = SIGALRM;
    g_timer_made = timer_create(CLOCK_MONOTONIC, &expiry, &g_timer) == 0;
    arm();
}

ServerDeadline::~ServerDeadline() {
    if (--g_depth > 0) {
        arm(); // the rest of the stretch around it
        return;
    }
    if (g_timer_made) timer_delete(g_timer);
    g_timer_made = false;
    sigaction(SIGALRM, &g_before, nullptr);
    if (g_stderr >= 0) close(g_stderr);
    g_stderr = -1;
}

} // namespace runtime
