// flood_window TITLE KIND COUNT [MS]: for bench/wine-flood and the Windows
// tests, a flood of COUNT messages of one KIND posted at once to the window
// titled TITLE (paint, display-change, size, mouse-move, timer, null),
// then, MS milliseconds later (0 by default), a press of the right button
// as the user makes it. Prints when each step began and when the window's
// program ended, on the clock of the tick log (steady_clock, nanoseconds).
#include <windows.h>

#include <chrono>
#include <cstdio>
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
    {L"paint", WM_PAINT, 0, 0},
    {L"display-change", WM_DISPLAYCHANGE, 32, MAKELPARAM(1280, 800)},
    {L"size", WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480)},
    {L"mouse-move", WM_MOUSEMOVE, 0, MAKELPARAM(100, 100)},
    {L"timer", WM_TIMER, 1, 0},
    {L"null", WM_NULL, 0, 0},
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

} // namespace

int wmain(int argc, wchar_t** argv) {
    const HWND window = argc >= 4 ? FindWindowW(nullptr, argv[1]) : nullptr;
    for (const Flood& kind : kFloods)
        if (window && std::wstring(argv[2]) == kind.name)
            return flood(window, kind, std::wcstol(argv[3], nullptr, 10),
                         argc > 4 ? static_cast<DWORD>(std::wcstol(argv[4], nullptr, 10)) : 0);
    std::puts("usage: flood_window TITLE KIND COUNT [MS], for a window titled TITLE");
    return 2;
}
