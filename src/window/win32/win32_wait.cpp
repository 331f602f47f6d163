// The platform's wait: the message queue, the waitable timer and the
// request to end, and how a flood of messages is kept from the ticks. The
// rest of the platform is in win32_platform.cpp.
#include "window/win32/display_metrics.h"
#include "window/win32/win32_platform.h"

#include <algorithm>

namespace runtime {
namespace {

// The longest the wait handles messages before the loop takes its turn,
// however many more are queued: ticks keep their time under a flood.
constexpr auto kMessageSlice = std::chrono::milliseconds(10);

} // namespace

Wake Win32Platform::wait(LoopClock::time_point until) {
    m_frames = m_compositor.frames(m_refresh, LoopClock::now());
    for (;;) {
        if (m_saver && m_saver->parent_gone()) {
            close_requested();
            return Wake::kQuit;
        }
        const bool handled = take_messages(std::min(until, LoopClock::now() + kMessageSlice));
        settle();
        if (handled) {
            // A queue that stays full never lets the wait below see it.
            if (m_wait.end_requested()) close_requested();
            return Wake::kInput;
        }
        switch (m_wait.wait(until)) {
        case MessageWait::Woken::kClock: return Wake::kClock;
        case MessageWait::Woken::kEndRequested: close_requested(); return Wake::kQuit;
        case MessageWait::Woken::kMessage: break;
        }
    }
}

// Handles what the queue holds until it is empty, the loop was told
// something (a press, a close, a new picture), or `until`. Input first:
// Windows hands out posted messages before a key or a button, and a press
// must not wait behind a flood of them. True when any message came.
bool Win32Platform::take_messages(LoopClock::time_point until) {
    m_handled = false;
    m_told_loop = false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT) ||
           PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        m_handled = true;
        if (message.message == WM_QUIT) {
            close_requested();
            break;
        }
        if (!nothing_to_paint(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            if (m_failure) std::rethrow_exception(m_failure);
        }
        if (m_told_loop || LoopClock::now() >= until) break;
    }
    // Messages sent by other threads are handled inside PeekMessage, and
    // count as input too.
    if (m_failure) std::rethrow_exception(m_failure);
    return m_handled;
}

// Windows makes a WM_PAINT only while some of the window is invalid; one
// without (posted by anyone) would paint nothing, and a thousand of them
// are dropped as they come.
bool Win32Platform::nothing_to_paint(const MSG& message) const {
    return message.message == WM_PAINT && message.hwnd == m_hwnd && !GetUpdateRect(m_hwnd, nullptr, FALSE);
}

// What the messages noted, once before the loop's turn.
void Win32Platform::settle() {
    if (!m_hwnd) return;
    if (m_cover_screen) ScreenSaverWindow::cover_screen(m_hwnd);
    m_cover_screen = false;
    if (m_displays_changed || m_moved) {
        const HMONITOR monitor = MonitorFromWindow(m_hwnd, MONITOR_DEFAULTTONEAREST);
        // Another display, or a new mode of the same one.
        if (m_displays_changed || monitor != m_monitor) {
            m_refresh = monitor_frame_interval(monitor);
            m_compositor = CompositorFrames{}; // asked again: its rate may be new too
            m_frames = m_compositor.frames(m_refresh, LoopClock::now());
        }
        m_monitor = monitor;
    }
    m_displays_changed = m_moved = false;
}

} // namespace runtime
