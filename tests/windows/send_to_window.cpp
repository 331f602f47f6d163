// send_to_window TITLE WHAT [COUNT]: what Windows itself, or another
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
//   menu-shown, menu-gone   fails unless a menu is shown, or none is, within 5 s;
//   flood-KIND COUNT [MS]  COUNT messages of a kind posted at once (paint,
//                display-change, size, mouse-move, timer, null), then, MS
//                milliseconds later (0 by default), a press of the right
//                button as the user makes it; prints when each step began
//                and when the program ended, on the clock of the tick log
//                (steady_clock, in nanoseconds).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cwchar>
#include <string>

namespace {

long long now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Flood {
    const wchar_t* name;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

// The program's own timer id is 1: a stranger's timer message names it.
constexpr Flood kFloods[] = {
    {L"flood-paint", WM_PAINT, 0, 0},
    {L"flood-display-change", WM_DISPLAYCHANGE, 32, MAKELPARAM(1280, 800)},
    {L"flood-size", WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480)},
    {L"flood-mouse-move", WM_MOUSEMOVE, 0, MAKELPARAM(100, 100)},
    {L"flood-timer", WM_TIMER, 1, 0},
    {L"flood-null", WM_NULL, 0, 0},
};

// A press and release of the right button at the window's middle, through
// the system's input queue as a mouse's would come.
bool right_click(HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    const int x = (rect.left + rect.right) / 2, y = (rect.top + rect.bottom) / 2;
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    INPUT inputs[3]{};
    for (INPUT& input : inputs) input.type = INPUT_MOUSE;
    inputs[0].mi.dx = (x - GetSystemMetrics(SM_XVIRTUALSCREEN)) * 65535 / (width - 1);
    inputs[0].mi.dy = (y - GetSystemMetrics(SM_YVIRTUALSCREEN)) * 65535 / (height - 1);
    inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    inputs[1].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
    inputs[2].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
    return SendInput(3, inputs, sizeof(INPUT)) == 3;
}

int flood(HWND window, const Flood& kind, long count, DWORD click_after_ms) {
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, process_id);
    if (!process) {
        std::puts("FAIL: cannot watch the window's process");
        return 1;
    }
    std::printf("flood %lld\n", now_ns());
    long posted = 0;
    for (long i = 0; i < count; ++i) posted += PostMessageW(window, kind.message, kind.wparam, kind.lparam) ? 1 : 0;
    std::printf("posted %lld %ld\n", now_ns(), posted);
    Sleep(click_after_ms);
    if (!right_click(window)) {
        std::puts("FAIL: the click was not sent");
        return 1;
    }
    std::printf("clicked %lld\n", now_ns());
    std::fflush(stdout);
    const DWORD waited = WaitForSingleObject(process, 120'000);
    std::printf("ended %lld\n", now_ns());
    CloseHandle(process);
    if (waited != WAIT_OBJECT_0) {
        std::puts("FAIL: the program did not end within 120 s of the click");
        return 1;
    }
    return 0;
}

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
        std::puts("usage: send_to_window TITLE WHAT [COUNT [MS]]");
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
    for (const Flood& kind : kFloods)
        if (what == kind.name && argc >= 4)
            return flood(window, kind, std::wcstol(argv[3], nullptr, 10),
                         argc > 4 ? static_cast<DWORD>(std::wcstol(argv[4], nullptr, 10)) : 0);
    std::puts("FAIL: unknown request");
    return 2;
}
