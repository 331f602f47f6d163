// The window on Windows, through Win32 and GDI.
//
// Implemented:
//  [x] one window, "Form1", at the system's default place, its client area
//      the form's size at the window's own resolution, shown as the form
//      asks (maximised);
//  [x] per-monitor resolution (version 2, declared by the manifest): on
//      WM_DPICHANGED the window takes the size Windows suggests and the
//      canvas draws at the new resolution;
//  [x] the kept picture in a DIB section (DibPicture); a turn copies its
//      damage, WM_PAINT what Windows asks; the background is never erased;
//  [x] the wait: the message queue, a high-resolution waitable timer and
//      the installer's request to end (MessageWait); while Windows runs its
//      own loop to move or size the window, or for a menu, a 10 ms WM_TIMER
//      gives the loop its turns;
//  [x] no flood of posted messages holds the ticks back: input is taken
//      first, messages for at most 10 ms before the loop's turn, paints
//      with nothing to paint are dropped and display changes dealt with
//      once; TranslateMessage before DispatchMessage (Alt+Space, keys);
//  [x] a picture at every frame in which a tick fell due: the refresh of
//      the monitor the window is on, followed as it moves and as modes
//      change, on the desktop compositor's vblanks where it reports them
//      (CompositorFrames);
//  [x] presses of the left, right and middle buttons, with shift, control
//      and alt; closing, logging off and shutting down end the program;
//  [x] a minimised window is hidden: ticks go on, nothing is presented;
//  [x] the screen saver's two windows, by the rules of Windows' own savers
//      (ScreenSaverWindow): full screen (/s) and the preview (/p).
// Not implemented:
//  [ ] the desktop's root window (an X idea);
//  [ ] the wheel and the extra buttons in the program's own window: the
//      form takes the three buttons alone;
//  [ ] pacing by DwmFlush: it blocks until the next composition, beside a
//      message queue that must not wait (see CompositorFrames).
// Not shown under Wine, where the tests check the logic instead:
//  WM_DPICHANGED (Wine never sends it), a second monitor or a monitor's
//  refresh (one Xvfb output without a rate: 60 Hz), the compositor's real
//  vblanks (Wine reports composition off, and a 60 Hz grid of its own), the
//  preview inside its box (Wine shows no child of another program's
//  window), the modal move and size loop (the window manager moves the
//  window), and Windows 7 itself.
#pragma once

#include "form/window_target.h"
#include "window/platform.h"
#include "window/win32/compositor_frames.h"
#include "window/win32/dib_picture.h"
#include "window/win32/message_wait.h"
#include "window/win32/screen_saver_window.h"

#include <windows.h>

#include <exception>
#include <optional>

namespace runtime {

class Win32Platform final : public Platform {
public:
    explicit Win32Platform(const WindowTarget& target);
    ~Win32Platform() override;
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

    [[nodiscard]] double dpi() const override { return m_dpi; }
    void create_window(const WindowSetup& setup) override;
    Status set_window_state(int state) override;
    void show() override;
    void run(EventLoop& loop) override;

    [[nodiscard]] Picture picture() const override { return m_picture.picture(); }
    [[nodiscard]] bool visible() const override { return m_hwnd && m_shown && !m_minimised; }
    [[nodiscard]] std::chrono::nanoseconds frame_interval() const override { return m_frames.interval; }
    [[nodiscard]] LoopClock::time_point frame_due() const override { return m_frames.due; }
    void present(const Damage& damage) override;
    void present_all() override;

private:
    // The rectangles of the picture to the window, while it can be seen.
    template <typename Rects> void copy_out(const Rects& rects);

    static LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    // What the screen saver's rules make of a message; nothing when the
    // window's own handling follows.
    std::optional<LRESULT> handle_as_saver(UINT message, WPARAM wparam, LPARAM lparam);
    void paint();
    void pressed(std::int16_t button, WPARAM wparam, LPARAM lparam);
    void resolution_changed(UINT dpi, const RECT& suggested);
    void fit_picture();
    void picture_replaced();
    void close_requested();
    void modal_tick();

    Wake wait(LoopClock::time_point until);
    bool take_messages(LoopClock::time_point until);
    [[nodiscard]] bool nothing_to_paint(const MSG& message) const;
    void settle();

    WindowTarget m_target;
    // The screen saver's rules, for /s and /p.
    std::optional<ScreenSaverWindow> m_saver;
    HINSTANCE m_instance;
    HWND m_hwnd = nullptr;
    double m_dpi;
    HMONITOR m_monitor = nullptr; // the one whose refresh is followed
    std::chrono::nanoseconds m_refresh = kUnknownFrameInterval; // its frame interval
    CompositorFrames m_compositor;
    DisplayFrames m_frames{kUnknownFrameInterval};
    DibPicture m_picture;
    MessageWait m_wait;

    EventLoop* m_loop = nullptr;  // while run() runs
    bool m_picture_replaced = false; // before run(): the loop is told when it starts
    bool m_close_requested = false;  // likewise
    bool m_handled = false;          // the window procedure saw a message
    bool m_told_loop = false;        // ... and told the loop something
    // Noted as the messages come, dealt with once before the loop's turn:
    // a thousand display changes are one.
    bool m_displays_changed = false;
    bool m_moved = false;
    bool m_cover_screen = false;
    bool m_in_modal_loop = false;
    bool m_shown = false;
    bool m_minimised = false;
    bool m_destroying = false;
    int m_show_command = SW_SHOWNORMAL;
    // An exception from the window procedure, which must not cross Windows'
    // frames: raised again once DispatchMessage has returned.
    std::exception_ptr m_failure;
};

} // namespace runtime
