/*
 * Answers display questions with the per-DPI functions where NewerFunctions finds them, else with
 * the older GDI and window calls.
 */
#include "window/win32/display_metrics.h"

#include "window/platform.h"
#include "window/win32/newer_functions.h"

namespace runtime {

UINT system_dpi() {
    if (const auto get = NewerFunctions::get().get_dpi_for_system) return get();
    // Windows 7 and 8: one resolution for the whole desktop.
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // A reading of 0 or less falls back to 96 dpi, the default.
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

SIZE frame_size(int width, int height, DWORD style, DWORD ex_style, UINT dpi) {
    RECT rect{0, 0, width, height};
    if (const auto adjust = NewerFunctions::get().adjust_window_rect_ex_for_dpi)
        adjust(&rect, style, FALSE, ex_style, dpi);
    else
        AdjustWindowRectEx(&rect, style, FALSE, ex_style);
    // The adjusted rectangle reaches left of and above the origin for the frame, so its size is
    // the difference of its edges.
    return {rect.right - rect.left, rect.bottom - rect.top};
}

std::chrono::nanoseconds monitor_frame_interval(HMONITOR monitor_handle) {
    MONITORINFOEXW monitor{};
    monitor.cbSize = sizeof(monitor);
    // When the monitor cannot be read, a null device asks for the current display's settings.
    const wchar_t* device = nullptr;
    if (GetMonitorInfoW(monitor_handle, &monitor)) device = monitor.szDevice;
    DEVMODEW mode{};
    mode.dmSize = sizeof(mode);
    // 0 and 1 stand for the display's default rate, whatever that is.
    if (EnumDisplaySettingsW(device, ENUM_CURRENT_SETTINGS, &mode) && mode.dmDisplayFrequency > 1)
        return std::chrono::nanoseconds(1'000'000'000 / mode.dmDisplayFrequency);
    return kUnknownFrameInterval;
}

} // namespace runtime
