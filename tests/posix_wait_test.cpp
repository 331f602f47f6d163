// The POSIX parts both Linux platforms share: the quit signals' pipe and
// handlers, and the wait in poll() on them and a connection.
#include "window/posix/poll_wait.h"
#include "window/posix/quit_signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = runtime::LoopClock;

namespace {

std::atomic<int> g_usr1{0};
extern "C" void count_usr1(int) { ++g_usr1; }

bool same_handler(int sig, void (*handler)(int)) {
    struct sigaction now{};
    sigaction(sig, nullptr, &now);
    return now.sa_handler == handler;
}

} // namespace

TEST(PollWait, RoundsUpNeverEndsEarlyAndWakesForAQuitSignalOrItsConnection) {
    const Clock::time_point t = Clock::now();
    EXPECT_EQ(runtime::wait_ms(t + 10ms, t), 10);
    EXPECT_EQ(runtime::wait_ms(t + 9ms + 1us, t), 10);
    EXPECT_EQ(runtime::wait_ms(t, t + 1ms), 0);
    EXPECT_EQ(runtime::wait_ms(Clock::time_point::max(), t), -1);
    EXPECT_GT(runtime::wait_ms(t + std::chrono::hours(24 * 365 * 100), t), 0); // no overflow to "no limit"

    runtime::QuitSignals quit;
    runtime::PollWait wait(quit);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Nothing ready: the wait lasts until its moment.
    const Clock::time_point until = Clock::now() + 30ms;
    EXPECT_FALSE(wait.wait(fds[0], POLLIN, until).readable);
    EXPECT_GE(Clock::now(), until);

    ASSERT_EQ(write(fds[1], "x", 1), 1);
    const runtime::PollWait::Woken input = wait.wait(fds[0], POLLIN, Clock::time_point::max());
    EXPECT_TRUE(input.readable);
    EXPECT_FALSE(input.quit);
    // Unwatched, the same connection does not end the wait.
    EXPECT_FALSE(wait.wait(-1, POLLIN, Clock::now() + 5ms).readable);

    // A SIGCONT says the program had been stopped, and ends the wait then.
    const pthread_t waiting = pthread_self();
    std::thread continuer([waiting] {
        std::this_thread::sleep_for(20ms);
        pthread_kill(waiting, SIGCONT);
    });
    const Clock::time_point long_wait = Clock::now() + 10s;
    EXPECT_TRUE(wait.wait(-1, POLLIN, long_wait).continued);
    EXPECT_LT(Clock::now(), long_wait);
    continuer.join();
    EXPECT_FALSE(wait.wait(fds[0], POLLIN, Clock::now() + 1ms).continued);

    wait.start();
    raise(SIGTERM);
    EXPECT_TRUE(wait.wait(fds[0], POLLOUT, Clock::time_point::max()).quit);
    close(fds[0]);
    close(fds[1]);
}

TEST(PollWait, AConnectionWatchedOnlyLaterIsReadAtTheEndAndSaysWhatCameWhen) {
    runtime::QuitSignals quit;
    runtime::PollWait wait(quit);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Input from before the connection is watched ends the wait then, as
    // not fresh: nobody can tell when it came.
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    Clock::time_point from = Clock::now() + 20ms;
    runtime::PollWait::Woken woken = wait.wait(fds[0], POLLIN, from, from + 1s);
    EXPECT_GE(Clock::now(), from);
    EXPECT_TRUE(woken.readable);
    EXPECT_FALSE(woken.fresh);
    char byte;
    ASSERT_EQ(read(fds[0], &byte, 1), 1);

    // Input that comes while it is watched is fresh.
    std::thread writer([&] {
        std::this_thread::sleep_for(60ms);
        (void)!write(fds[1], "y", 1);
    });
    from = Clock::now() + 20ms;
    woken = wait.wait(fds[0], POLLIN, from, from + 5s);
    writer.join();
    EXPECT_TRUE(woken.readable);
    EXPECT_TRUE(woken.fresh);
    ASSERT_EQ(read(fds[0], &byte, 1), 1);

    // A wait that ends before the watching begins says the connection was
    // not watched, so that what may have come is read.
    const Clock::time_point until = Clock::now() + 20ms;
    woken = wait.wait(fds[0], POLLIN, until + 1s, until);
    EXPECT_GE(Clock::now(), until);
    EXPECT_TRUE(woken.unwatched);
    EXPECT_TRUE(woken.to_read());
    EXPECT_FALSE(woken.readable);
    close(fds[0]);
    close(fds[1]);
}

TEST(QuitSignals, OneAtATimeAndItsEndPutsBackWhatItFound) {
    // SIGHUP as a shell leaves it, whatever the test run was started with
    // (nohup ignores it: see the end).
    struct sigaction found{};
    sigaction(SIGHUP, nullptr, &found);
    signal(SIGHUP, SIG_DFL);
    struct sigaction before{};
    sigaction(SIGHUP, nullptr, &before);
    int read_fd = -1;
    {
        runtime::QuitSignals quit;
        read_fd = quit.fd();
        EXPECT_FALSE(same_handler(SIGHUP, before.sa_handler));
        EXPECT_THROW(runtime::QuitSignals second, std::logic_error);
        // The refused one took nothing over: the first still hears its signal.
        quit.deliver_to_loop();
        raise(SIGHUP);
        char byte = 0;
        EXPECT_EQ(read(quit.fd(), &byte, 1), 1);
    }
    EXPECT_TRUE(same_handler(SIGHUP, before.sa_handler));
    EXPECT_EQ(fcntl(read_fd, F_GETFD), -1);
    // A new one may be made once the first has gone.
    EXPECT_NO_THROW(runtime::QuitSignals again);

    // Held: a signal that would end the process waits for the stretch's end.
    struct sigaction counting{};
    counting.sa_handler = count_usr1;
    struct sigaction old_usr1{};
    sigaction(SIGUSR1, &counting, &old_usr1);
    g_usr1 = 0;
    {
        const runtime::QuitSignals::Held held;
        raise(SIGUSR1);
        EXPECT_EQ(g_usr1, 0);
    }
    EXPECT_EQ(g_usr1, 1);
    sigaction(SIGUSR1, &old_usr1, nullptr);

    // Under nohup SIGHUP stays ignored: the user asked for that.
    signal(SIGHUP, SIG_IGN);
    {
        runtime::QuitSignals quit;
        EXPECT_TRUE(same_handler(SIGHUP, SIG_IGN));
    }
    sigaction(SIGHUP, &found, nullptr);
}
