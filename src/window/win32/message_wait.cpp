#include "window/win32/message_wait.h"

#include "form/status.h"

#include <timeapi.h>

namespace runtime {
namespace {

// Debian 12's mingw-w64 headers do not have it yet.
constexpr DWORD kHighResolutionTimer = 0x2; // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION

// A waitable timer counts in units of 100 ns; a negative due time is
// relative to now.
constexpr LONGLONG kUnitsPerSecond = 10'000'000;

LARGE_INTEGER due_in(LoopClock::duration left) {
    using Unit = std::chrono::duration<LONGLONG, std::ratio<1, kUnitsPerSecond>>;
    // Rounded up, so that the wait never ends before the moment.
    LARGE_INTEGER due;
    due.QuadPart = -std::chrono::ceil<Unit>(left).count();
    return due;
}

} // namespace

MessageWait::MessageWait() {
    HANDLE& timer = m_handles[0];
    timer = CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
    m_high_resolution = timer != nullptr;
    if (!timer) {
        timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        if (!timer) throw RuntimeError("event loop", "cannot create a waitable timer");
        timeBeginPeriod(1);
    }
    // Reset by hand, by the program that set it, so that every rays of the
    // session sees it. Without it (a name another program took) rays runs
    // on, and an installer replaces its files at the next restart.
    m_handles[1] = CreateEventW(nullptr, TRUE, FALSE, kEndRequestEvent);
}

MessageWait::~MessageWait() {
    if (!m_high_resolution) timeEndPeriod(1);
    for (const HANDLE handle : m_handles)
        if (handle) CloseHandle(handle);
}

MessageWait::Woken MessageWait::wait(LoopClock::time_point until) {
    const bool timed = until != LoopClock::time_point::max();
    if (timed) {
        const LoopClock::time_point now = LoopClock::now();
        if (until <= now) return Woken::kClock;
        const LARGE_INTEGER due = due_in(until - now);
        if (!SetWaitableTimer(m_handles[0], &due, 0, nullptr, nullptr, FALSE))
            throw RuntimeError("event loop", "cannot set the waitable timer");
    }
    // The timer is waited for only when set; the event whenever there is one.
    const HANDLE* handles = timed ? m_handles : m_handles + 1;
    const DWORD count = (timed ? 1 : 0) + (m_handles[1] ? 1 : 0);
    // MWMO_INPUTAVAILABLE: messages that came before the wait but were not
    // taken yet end it too.
    const DWORD woke = MsgWaitForMultipleObjectsEx(count, handles, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_FAILED) throw RuntimeError("event loop", "the wait for messages failed");
    if (woke >= WAIT_OBJECT_0 + count) return Woken::kMessage;
    return handles[woke - WAIT_OBJECT_0] == m_handles[0] ? Woken::kClock : Woken::kEndRequested;
}

} // namespace runtime
