// What the platform asks of Windows about displays: the resolution before
// there is a window, the frame a client area needs at a resolution, and
// the refresh rate of a display. Each answers on Windows 7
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

// The time between two frames of `monitor` in its current mode; 60 Hz's
// where it does not say.
std::chrono::nanoseconds monitor_frame_interval(HMONITOR monitor);

} // namespace runtime
