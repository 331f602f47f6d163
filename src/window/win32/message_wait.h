// The platform's sleep: until a moment, or until the thread's message queue
// has something, whichever comes first.
//
// The moment is kept by a waitable timer of high resolution where Windows
// has one (Windows 10 1803 and later), so that a wait for 10 ms lasts about
// 10 ms and not the 15.6 ms of the default clock tick. An older Windows
// refuses the flag; the program then asks for a 1 ms system tick while it
// runs, which such timers follow.
#pragma once

#include "window/platform.h"

#include <windows.h>

namespace runtime {

class MessageWait {
public:
    MessageWait();
    ~MessageWait();
    MessageWait(const MessageWait&) = delete;
    MessageWait& operator=(const MessageWait&) = delete;

    // True when `until` came (or had passed), false when a message did.
    // time_point::max() waits for a message alone.
    bool wait(LoopClock::time_point until);

private:
    HANDLE m_timer = nullptr;
    bool m_high_resolution = false;
};

} // namespace runtime
