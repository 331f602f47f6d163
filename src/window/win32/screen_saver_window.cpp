/*
 * Decides and builds the screen saver's window. The constructor checks the preview's parent.
 * create() then makes either a child sized to the parent's client area or a topmost popup over the
 * whole virtual screen. SaverRules::answer sorts each message into a SaverAnswer for the window's
 * handler to act on. It keeps two facts between calls: whether activation has been had, and where
 * the pointer was first seen.
 */
#include "window/win32/screen_saver_window.h"

#include "form/status.h"

#include <windowsx.h>

#include <string>

namespace runtime {
namespace {

// WM_DPICHANGED is in every header that knows Windows 8.1; named here for
// older ones.
constexpr UINT kDpiChanged = 0x02E0;

bool is_input(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

} // namespace

ScreenSaverWindow::ScreenSaverWindow(const WindowTarget& target)
    : m_parent(target.kind == WindowTarget::Kind::kGivenWindow ? reinterpret_cast<HWND>(target.window) : nullptr) {
    if (!m_parent) return;
    if (!IsWindow(m_parent))
        throw RuntimeError("preview window", "there is no window " + std::to_string(target.window));
    // The desktop is no preview box: a child of it would be a window over
    // the whole screen that no key ends.
    if (m_parent == GetDesktopWindow())
        throw RuntimeError("preview window", "window " + std::to_string(target.window) + " is the desktop");
}

HWND ScreenSaverWindow::create(const wchar_t* window_class, const wchar_t* caption, HINSTANCE instance,
                               void* param) const {
    if (m_parent) {
        RECT client;
        GetClientRect(m_parent, &client);
        // The client rectangle starts at 0,0, so right and bottom are its width and height.
        return CreateWindowExW(0, window_class, caption, WS_CHILD, 0, 0, client.right, client.bottom, m_parent,
                               nullptr, instance, param);
    }
    // The virtual screen's origin can be negative when a monitor lies left of or above the primary
    // one, so the window is placed from SM_XVIRTUALSCREEN and SM_YVIRTUALSCREEN rather than 0,0.
    return CreateWindowExW(WS_EX_TOPMOST, window_class, caption, WS_POPUP, GetSystemMetrics(SM_XVIRTUALSCREEN),
                           GetSystemMetrics(SM_YVIRTUALSCREEN), GetSystemMetrics(SM_CXVIRTUALSCREEN),
                           GetSystemMetrics(SM_CYVIRTUALSCREEN), nullptr, nullptr, instance, param);
}

void ScreenSaverWindow::cover_screen(HWND hwnd) {
    SetWindowPos(hwnd, HWND_TOPMOST, GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                 GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN), SWP_NOACTIVATE);
}

SaverAnswer SaverRules::answer(UINT message, WPARAM wparam, LPARAM lparam) {
    // The system uses the low four bits of a WM_SYSCOMMAND's wparam itself, so only the masked
    // value names the command. This refusal applies to the preview too, since it comes before the
    // preview branch.
    const bool system_command_refused =
        message == WM_SYSCOMMAND && ((wparam & 0xFFF0) == SC_SCREENSAVE || (wparam & 0xFFF0) == SC_CLOSE);
    if (system_command_refused) return SaverAnswer::kRefuse;
    // In the preview, input only reaches DefWindowProc and every other message goes to the
    // window's own handling.
    if (m_preview) return is_input(message) ? SaverAnswer::kDefault : SaverAnswer::kWindow;

    switch (message) {
    case WM_ACTIVATEAPP:
    case WM_NCACTIVATE:
    case WM_ACTIVATE: {
        // WM_ACTIVATE carries its state in the low word (WA_INACTIVE when lost), while the other
        // two carry a boolean in wparam. A loss before any activation returns kWindow.
        const bool active = message == WM_ACTIVATE ? LOWORD(wparam) != WA_INACTIVE : wparam != FALSE;
        if (active) m_activated = true;
        return !active && m_activated ? SaverAnswer::kEnd : SaverAnswer::kWindow;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: return SaverAnswer::kEnd;
    case WM_MOUSEMOVE:
        // The first move only records where the pointer is, and is refused. From a first
        // (100,100), (103,104) is refused and (105,100) ends the saver.
        return m_pointer.moved_away(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)) ? SaverAnswer::kEnd
                                                                                 : SaverAnswer::kRefuse;
    case WM_SETCURSOR: return SaverAnswer::kHideCursor;
    case WM_DISPLAYCHANGE: return SaverAnswer::kCoverScreen;
    case kDpiChanged: return SaverAnswer::kResolution;
    default: return SaverAnswer::kWindow;
    }
}

} // namespace runtime
