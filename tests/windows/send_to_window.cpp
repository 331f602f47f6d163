// send_to_window TITLE WHAT: what Windows itself tells the window titled
// TITLE, for the tests to play:
//   menu         the window menu, opened from the keyboard: Windows runs
//                its modal loop until the menu closes;
//   end-session  the user logs off.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::puts("usage: send_to_window TITLE menu|end-session");
        return 2;
    }
    const HWND window = FindWindowW(nullptr, argv[1]);
    if (!window) {
        std::puts("FAIL: no such window");
        return 1;
    }
    if (std::wcscmp(argv[2], L"menu") == 0) return PostMessageW(window, WM_SYSCOMMAND, SC_KEYMENU, ' ') ? 0 : 1;
    if (std::wcscmp(argv[2], L"end-session") == 0) {
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer);
        SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer);
        return 0;
    }
    std::puts("FAIL: unknown request");
    return 2;
}
