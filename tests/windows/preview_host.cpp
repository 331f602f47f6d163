// preview_host PROGRAM LOG: plays the Screen Saver settings' preview box
// for the screen saver PROGRAM. It makes a window, starts `PROGRAM /p HWND`
// with its standard error in LOG, and checks that the saver made a child of
// it covering its client area; after a while it closes its window and
// checks that the saver then ended, with status 0. Says what it saw, and
// exits with 1 at the first thing that was wrong.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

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

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return fail("usage: preview_host PROGRAM LOG");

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

    // Ticking meanwhile: the log says how many ticks ran.
    pump_for(1500);
    DestroyWindow(host);
    if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0)
        return fail("the screen saver went on after its window was gone");
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    std::printf("ended with status %lu\n", status);
    return status == 0 ? 0 : fail("the screen saver ended with an error");
}
