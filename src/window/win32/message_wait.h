// The platform's sleep: until a moment, until the thread's message queue
// has something, or until another program asks every rays of the session
// to end, whichever comes first.
//
// The moment is kept by a waitable timer of high resolution where Windows
// has one (Windows 10 1803 and later), so that a wait for 10 ms lasts about
// 10 ms and not the 15.6 ms of the default clock tick. An older Windows
// refuses the flag; the program then asks for a 1 ms system tick while it
// runs, which such timers follow.
//
// The request to end is a named event of the session, which the installer
// and the uninstaller set before they replace or delete the files a
// running rays holds (data/windows/rays.nsi names it too).
#pragma once

#include "window/platform.h"

#include <windows.h>

namespace runtime {

// The event's name, in the session's own namespace.
inline constexpr wchar_t kEndRequestEvent[] = L"Local\\rays-end-request";

class MessageWait {
public:
    MessageWait();
    ~MessageWait();
    MessageWait(const MessageWait&) = delete;
    MessageWait& operator=(const MessageWait&) = delete;

    enum class Woken { kClock, kMessage, kEndRequested };

    // Until `until` comes (or at once when it has passed), a message comes,
    // or the end is requested. time_point::max() waits for the other two.
    Woken wait(LoopClock::time_point until);
    // Without waiting: whether the end was requested (for a loop that a
    // full queue keeps from waiting).
    [[nodiscard]] bool end_requested() const {
        return m_handles[1] && WaitForSingleObject(m_handles[1], 0) == WAIT_OBJECT_0;
    }

private:
    // The timer, then the request to end (when the event could be made).
    HANDLE m_handles[2] = {nullptr, nullptr};
    bool m_high_resolution = false;
};

} // namespace runtime
