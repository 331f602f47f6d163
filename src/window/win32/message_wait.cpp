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
    m_timer = CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
    m_high_resolution = m_timer != nullptr;
    if (!m_timer) {
        m_timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        if (!m_timer) throw RuntimeError("event loop", "cannot create a waitable timer");
        timeBeginPeriod(1);
    }
}

MessageWait::~MessageWait() {
    if (!m_high_resolution) timeEndPeriod(1);
    CloseHandle(m_timer);
}

bool MessageWait::wait(LoopClock::time_point until) {
    DWORD handles = 0;
    if (until != LoopClock::time_point::max()) {
        const LoopClock::time_point now = LoopClock::now();
        if (until <= now) return true;
        const LARGE_INTEGER due = due_in(until - now);
        if (!SetWaitableTimer(m_timer, &due, 0, nullptr, nullptr, FALSE))
            throw RuntimeError("event loop", "cannot set the waitable timer");
        handles = 1;
    }
    // MWMO_INPUTAVAILABLE: messages that came before the wait but were not
    // taken yet end it too.
    const DWORD woke = MsgWaitForMultipleObjectsEx(handles, &m_timer, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_FAILED) throw RuntimeError("event loop", "the wait for messages failed");
    return handles == 1 && woke == WAIT_OBJECT_0;
}

} // namespace runtime
