// preview_host PROGRAM LOG [until-ended]: plays the Screen Saver settings'
// preview box for the screen saver PROGRAM, a tick-log build. It makes a
// window, starts `PROGRAM /p HWND` with its standard error in LOG, and
// checks that the saver made a child of it covering its client area. Then:
//  - by default it presses buttons and keys in the preview, which must not
//    end it: the saver goes on ticking after them; then it closes its
//    window, and the saver must end with status 0;
//  - with until-ended it keeps its window until the saver ends by itself
//    (an installer asked it to), with status 0.
// Says what it saw, and exits with 1 at the first thing that was wrong.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

namespace {

constexpr int kClientWidth = 320, kClientHeight = 240;

int fail(const char* what) {
    std::printf("FAIL: %s\n", what);
    return 1;
}

// Handles the host window's messages for `ms` milliseconds.
void pump_for(DWORD ms) {
    const ULONGLONG until = GetTickCount64() + ms;
    while (GetTickCount64() < until) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

int ticks_logged(const wchar_t* log) {
    std::ifstream in(log);
    int ticks = 0;
    for (std::string line; std::getline(in, line);) ticks += line.rfind("tick ", 0) == 0 ? 1 : 0;
    return ticks;
}

// Whether `process` still runs once it has logged `more` ticks than now,
// for at most 10 s.
bool ticks_on(HANDLE process, const wchar_t* log, int more) {
    const int until = ticks_logged(log) + more;
    for (int i = 0; i < 1000 && ticks_logged(log) < until; ++i) {
        if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return false;
        pump_for(10);
    }
    return WaitForSingleObject(process, 0) == WAIT_TIMEOUT && ticks_logged(log) >= until;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return fail("usage: preview_host PROGRAM LOG [until-ended]");
    const bool until_ended = argc > 3 && std::wstring(argv[3]) == L"until-ended";

    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"preview_host";
    RegisterClassW(&window_class);
    RECT frame{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    const HWND host = CreateWindowW(L"preview_host", L"preview host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50,
                                    frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                    window_class.hInstance, nullptr);
    if (!host) return fail("cannot make the host window");
    pump_for(200);

    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    const HANDLE log = CreateFileW(argv[2], GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    if (log == INVALID_HANDLE_VALUE) return fail("cannot create the log");
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = log;
    std::wstring command = L"\"" + std::wstring(argv[1]) + L"\" /p " +
                           std::to_wstring(reinterpret_cast<std::uintptr_t>(host));
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return fail("cannot start the screen saver");
    CloseHandle(log);

    HWND preview = nullptr;
    for (int i = 0; i < 100 && !preview; ++i) {
        pump_for(100);
        preview = FindWindowExW(host, nullptr, nullptr, nullptr);
    }
    if (!preview) return fail("the screen saver made no child of the host window");
    RECT client;
    GetClientRect(preview, &client);
    std::printf("preview %ldx%ld in a host of %dx%d\n", client.right, client.bottom, kClientWidth, kClientHeight);
    if (client.right != kClientWidth || client.bottom != kClientHeight)
        return fail("the preview does not cover the host's client area");
    if (GetWindowLongW(preview, GWL_STYLE) & WS_POPUP) return fail("the preview is not a child window");
    if (!ticks_on(process.hProcess, argv[2], 50)) return fail("the preview does not tick");
    std::puts("ticking");
    std::fflush(stdout);

    if (until_ended) {
        // Answering messages meanwhile, as the settings box does: the
        // preview's window tells its parent when it goes.
        const ULONGLONG until = GetTickCount64() + 60'000;
        while (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT && GetTickCount64() < until) pump_for(10);
        if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0)
            return fail("the screen saver did not end within a minute");
    } else {
        // What a click or a key in the box would bring the preview. (Wine
        // does not show a child of another program's window: no real
        // click reaches it.)
        const std::pair<UINT, WPARAM> input[] = {
            {WM_RBUTTONDOWN, MK_RBUTTON}, {WM_RBUTTONUP, 0}, {WM_LBUTTONDOWN, MK_LBUTTON}, {WM_LBUTTONUP, 0},
            {WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA)},      {WM_KEYDOWN, VK_SPACE},      {WM_KEYUP, VK_SPACE}};
        for (const auto& [message, wparam] : input) PostMessageW(preview, message, wparam, MAKELPARAM(10, 10));
        if (!ticks_on(process.hProcess, argv[2], 50)) return fail("a press or a key ended the preview");
        std::puts("the preview went on after presses and keys");
        DestroyWindow(host);
        if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0)
            return fail("the screen saver went on after its window was gone");
    }
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    std::printf("ended with status %lu\n", status);
    return status == 0 ? 0 : fail("the screen saver ended with an error");
}
