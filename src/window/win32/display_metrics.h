// What the platform asks of Windows about displays: the resolution before
// there is a window, the frame a client area needs at a resolution, and
// the refresh rate of the display a window is on. Each answers on Windows 7
// as on Windows 11, with what the older system knows.
#pragma once

#include <windows.h>

#include <chrono>

namespace runtime {

// The system's resolution: the primary display's, for a program that is
// aware of each display's own.
UINT system_dpi();

// The window's size for a client area of `width` x `height` pixels at `dpi`.
SIZE frame_size(int width, int height, DWORD style, DWORD ex_style, UINT dpi);

// The time between two frames of the display that `hwnd` is mostly on.
std::chrono::nanoseconds display_frame_interval(HWND hwnd);

} // namespace runtime
