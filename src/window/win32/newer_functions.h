// The functions of Windows newer than Windows 7 that the platform uses, and
// those of DLLs beyond Windows' core ones, looked up when the program
// starts: one binary runs on Windows 7 and on every later one, and each
// caller says what it does where a function is missing. Nothing here is
// linked directly.
#pragma once

#include <windows.h>

#include <dwmapi.h>

namespace runtime {

struct NewerFunctions {
    // Windows 10, 1607: the resolution of a window and of the system, and
    // a frame's size at a resolution other than the system's.
    UINT(WINAPI* get_dpi_for_window)(HWND) = nullptr;
    UINT(WINAPI* get_dpi_for_system)() = nullptr;
    BOOL(WINAPI* adjust_window_rect_ex_for_dpi)(LPRECT, DWORD, BOOL, DWORD, UINT) = nullptr;
    // The desktop compositor's frames (dwmapi.dll, from Windows Vista; not
    // linked, so that the program needs Windows' core DLLs alone).
    HRESULT(WINAPI* dwm_get_composition_timing_info)(HWND, DWM_TIMING_INFO*) = nullptr;

    static const NewerFunctions& get();
};

} // namespace runtime
