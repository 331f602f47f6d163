// The screen saver's window, by the rules Windows' own savers follow (the
// table of DefScreenSaverProc):
//  - full screen (/s): topmost over the whole virtual screen, no pointer;
//    a key, a button, the wheel or a move of more than a few pixels ends
//    it, and so does losing the activation it had (a lock, a prompt,
//    another window taking the keys); the system's commands to start a
//    saver or to close are refused; when the displays change it covers the
//    new virtual screen, and at a new resolution it draws at that one where
//    it is;
//  - the preview (/p HWND): a child of the settings' preview box, sized to
//    its client area; a picture in a dialog, it takes no input at all, and
//    ends when that window goes.
// Both end with status 0.
#pragma once

#include "form/window_target.h"
#include "window/win32/saver_pointer.h"

#include <windows.h>

namespace runtime {

// What the saver makes of a message before its window handles it.
enum class SaverAnswer {
    kWindow,     // the window's own handling, as in any other window
    kDefault,    // Windows' default alone: input that the preview ignores
    kRefuse,     // nothing, answered 0
    kEnd,        // the saver ends
    kHideCursor, // answered: the pointer is hidden over the saver
    kCoverScreen, // the displays changed: cover the virtual screen again
    kResolution, // a new resolution, drawn at where the window is
};

// The rules as they answer each message: pure, so that every case is
// checked without a window.
class SaverRules {
public:
    explicit SaverRules(bool preview) : m_preview(preview) {}

    // What the rules above say of `message`; remembers what they need to
    // (the activation seen, where the pointer was first seen).
    SaverAnswer answer(UINT message, WPARAM wparam, LPARAM lparam);

private:
    bool m_preview;
    // Only activation that was had can be lost: the saver's own start, as
    // the window comes up over another, does not end it.
    bool m_activated = false;
    SaverPointer m_pointer;
};

class ScreenSaverWindow {
public:
    // For a kFullScreenWindow or kGivenWindow target. A given window that
    // is not one, or is the desktop itself, is refused (RuntimeError).
    explicit ScreenSaverWindow(const WindowTarget& target);

    [[nodiscard]] bool full_screen() const { return !m_parent; }
    [[nodiscard]] HWND parent() const { return m_parent; }

    // The window, as the saver needs it: `param` goes to WM_NCCREATE.
    HWND create(const wchar_t* window_class, const wchar_t* caption, HINSTANCE instance, void* param) const;
    // Puts the full-screen window over the whole virtual screen again.
    static void cover_screen(HWND hwnd);
    // The preview ends with the window it was shown in, whoever's it was.
    [[nodiscard]] bool parent_gone() const { return m_parent && !IsWindow(m_parent); }

    SaverAnswer answer(UINT message, WPARAM wparam, LPARAM lparam) { return m_rules.answer(message, wparam, lparam); }

private:
    HWND m_parent; // the preview box, for /p
    SaverRules m_rules{m_parent != nullptr};
};

} // namespace runtime
