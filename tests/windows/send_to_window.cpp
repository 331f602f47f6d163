// send_to_window TITLE WHAT: what Windows itself, or another
// program, tells the window titled TITLE, for the tests to play:
//   menu         the window menu, opened from the keyboard: Windows runs
//                its modal loop until the menu closes;
//   end-session  the user logs off;
//   deactivate-app, deactivate, deactivate-frame   another program's window
//                takes the keys: WM_ACTIVATEAPP, WM_ACTIVATE, WM_NCACTIVATE;
//   system-commands   the system asks to close the window and to start the
//                screen saver: fails unless the window is still there;
//   displays-changed  the window is moved off its place, then the displays
//                change: fails unless it covers the virtual screen again;
//   desktop      (any TITLE) prints the desktop window's handle;
//   menu-shown, menu-gone   fails unless a menu is shown, or none is,
//                within 5 s.
#include <windows.h>

#include <cstdio>
#include <cstdint>
#include <cwchar>
#include <string>

namespace {

// A message sent and answered: everything sent before it was handled, and
// the turn of the program's loop that followed was taken.
bool answered(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    DWORD_PTR answer = 0;
    return SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG, 5000, &answer) != 0;
}

bool covers_virtual_screen(HWND window, bool say = false) {
    RECT rect;
    GetWindowRect(window, &rect);
    if (say)
        std::printf("window at %ld,%ld %ldx%ld\n", rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top);
    return rect.left == GetSystemMetrics(SM_XVIRTUALSCREEN) && rect.top == GetSystemMetrics(SM_YVIRTUALSCREEN) &&
           rect.right - rect.left == GetSystemMetrics(SM_CXVIRTUALSCREEN) &&
           rect.bottom - rect.top == GetSystemMetrics(SM_CYVIRTUALSCREEN);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::puts("usage: send_to_window TITLE WHAT");
        return 2;
    }
    const std::wstring what = argv[2];
    if (what == L"desktop") {
        std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(GetDesktopWindow())));
        return 0;
    }
    const HWND window = FindWindowW(nullptr, argv[1]);
    if (!window) {
        std::puts("FAIL: no such window");
        return 1;
    }
    if (what == L"menu") return PostMessageW(window, WM_SYSCOMMAND, SC_KEYMENU, ' ') ? 0 : 1;
    if (what == L"end-session") {
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer);
        SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer);
        return 0;
    }
    if (what == L"menu-shown" || what == L"menu-gone") {
        const bool shown = what == L"menu-shown";
        for (int i = 0; i < 50; ++i, Sleep(100)) {
            // Windows' class of the window that shows a menu.
            const HWND menu = FindWindowW(L"#32768", nullptr);
            if ((menu && IsWindowVisible(menu)) == shown) return 0;
        }
        std::puts(shown ? "FAIL: no menu shown" : "FAIL: a menu is still shown");
        return 1;
    }
    if (what == L"deactivate-app") return answered(window, WM_ACTIVATEAPP, FALSE, 0) ? 0 : 1;
    if (what == L"deactivate") return answered(window, WM_ACTIVATE, WA_INACTIVE, 0) ? 0 : 1;
    if (what == L"deactivate-frame") return answered(window, WM_NCACTIVATE, FALSE, 0) ? 0 : 1;
    if (what == L"system-commands") {
        answered(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        answered(window, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
        if (answered(window, WM_NULL, 0, 0) && IsWindow(window)) return 0;
        std::puts("FAIL: the window went");
        return 1;
    }
    if (what == L"displays-changed") {
        SetWindowPos(window, nullptr, 100, 100, 200, 150, SWP_NOZORDER | SWP_NOACTIVATE);
        if (covers_virtual_screen(window)) {
            std::puts("FAIL: the window was not moved");
            return 1;
        }
        answered(window, WM_DISPLAYCHANGE, 32,
                 MAKELPARAM(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
        // Moved back before the program's next turn.
        for (int i = 0; i < 50; ++i, Sleep(100))
            if (covers_virtual_screen(window)) return 0;
        covers_virtual_screen(window, true);
        std::puts("FAIL: the window does not cover the virtual screen");
        return 1;
    }
    std::puts("FAIL: unknown request");
    return 2;
}
