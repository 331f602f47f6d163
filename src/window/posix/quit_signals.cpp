#include "window/posix/quit_signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace runtime {
namespace {

// The quit signals, and last SIGCONT, which says the program had been stopped.
constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP, SIGCONT};

std::atomic<bool> g_exists{false};
std::atomic<bool> g_may_block{true};
std::atomic<int> g_write_fd{-1};
std::atomic<bool> g_continued{false};

extern "C" void on_quit_signal(int) {
    const int write_fd = g_write_fd.load(std::memory_order_relaxed);
    if (g_may_block.load(std::memory_order_relaxed) || write_fd < 0) _exit(0);
    // The code the signal interrupted may be about to read errno.
    const int saved_errno = errno;
    const char byte = 1;
    // A full pipe already says everything.
    (void)!write(write_fd, &byte, 1);
    errno = saved_errno;
}

extern "C" void on_continued(int) { g_continued.store(true, std::memory_order_relaxed); }

} // namespace

QuitSignals::QuitSignals() {
    static_assert(std::size(kHandled) == kCount);
    // A second set would take the handlers over and leave the first one's
    // pipe silent.
    if (g_exists.exchange(true)) throw std::logic_error("QuitSignals: the process already has its quit signals");
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_read_fd = fds[0];
        m_write_fd = fds[1];
        g_write_fd = m_write_fd;
    }
    g_may_block = true;
    for (int i = 0; i < kCount; ++i) {
        const int signal = kHandled[i];
        sigaction(signal, nullptr, &m_replaced[i]);
        if (m_replaced[i].sa_handler == SIG_IGN) continue;
        struct sigaction action{};
        action.sa_handler = signal == SIGCONT ? on_continued : on_quit_signal;
        sigfillset(&action.sa_mask);
        // Whatever this flag says, poll() is never restarted: a SIGCONT
        // ends the wait at once, and the loop hears of the stop.
        action.sa_flags = SA_RESTART;
        m_installed[i] = sigaction(signal, &action, nullptr) == 0;
    }
}

QuitSignals::~QuitSignals() {
    // From here on the program is leaving anyway: a quit signal ends it at
    // once until the old handlers are back.
    g_may_block = true;
    for (int i = 0; i < kCount; ++i)
        if (m_installed[i]) sigaction(kHandled[i], &m_replaced[i], nullptr);
    g_write_fd = -1;
    if (m_read_fd >= 0) close(m_read_fd);
    if (m_write_fd >= 0) close(m_write_fd);
    g_exists = false;
}

bool QuitSignals::take_continued() { return g_continued.exchange(false, std::memory_order_relaxed); }

void QuitSignals::deliver_to_loop() {
    if (m_read_fd >= 0) g_may_block = false;
}

QuitSignals::Held::Held() {
    sigset_t ending;
    sigfillset(&ending);
    // A fault the stretch raises itself cannot be put off.
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) sigdelset(&ending, fault);
    pthread_sigmask(SIG_BLOCK, &ending, &m_old);
}
QuitSignals::Held::~Held() { pthread_sigmask(SIG_SETMASK, &m_old, nullptr); }

QuitSignals::MayBlock::MayBlock() : m_was(g_may_block.exchange(true)) {}
QuitSignals::MayBlock::~MayBlock() { g_may_block = m_was; }

} // namespace runtime
