#include "window/win32/win32_platform.h"

#include "form/form_runtime.h"
#include "window/win32/display_metrics.h"
#include "window/win32/newer_functions.h"

#include <windowsx.h>

#include <algorithm>
#include <span>
#include <string>

namespace runtime {
namespace {

constexpr wchar_t kWindowClass[] = L"rays";
// The program's icon in its resources (rays.rc).
constexpr WORD kIconResource = 1;
// The timer that turns the loop while Windows runs a modal loop of its own.
constexpr UINT_PTR kModalTimer = 1;
constexpr UINT kModalTimerMs = 10;
// WM_DPICHANGED is in every header that knows Windows 8.1; named here for
// older ones.
constexpr UINT kDpiChanged = 0x02E0;

std::wstring wide(std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    std::wstring out(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), static_cast<int>(out.size()));
    return out;
}

std::int16_t shift_state(WPARAM wparam) {
    int shift = 0;
    if (wparam & MK_SHIFT) shift |= 1;
    if (wparam & MK_CONTROL) shift |= 2;
    if (GetKeyState(VK_MENU) < 0) shift |= 4;
    return static_cast<std::int16_t>(shift);
}

} // namespace

Win32Platform::Win32Platform(const WindowTarget& target)
    : m_target(target), m_instance(GetModuleHandleW(nullptr)), m_dpi(system_dpi()) {
    if (m_target.kind == WindowTarget::Kind::kRootWindow)
        throw RuntimeError("window", "Windows has no root window to draw on");
    if (m_target.kind == WindowTarget::Kind::kFullScreenWindow || m_target.kind == WindowTarget::Kind::kGivenWindow)
        m_saver.emplace(m_target);
    if (m_saver && m_saver->parent())
        if (const auto get = NewerFunctions::get().get_dpi_for_window) m_dpi = get(m_saver->parent());

    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = m_instance;
    window_class.hIcon = static_cast<HICON>(
        LoadImageW(m_instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    window_class.hIconSm = static_cast<HICON>(LoadImageW(m_instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                                         GetSystemMetrics(SM_CXSMICON),
                                                         GetSystemMetrics(SM_CYSMICON), 0));
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // No background brush: the picture covers the whole client area, and
    // erasing it first would flicker.
    window_class.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&window_class)) throw RuntimeError("window", "cannot register the window class");
}

Win32Platform::~Win32Platform() {
    // An exception may have left run() early: the loop is going too.
    m_loop = nullptr;
    m_destroying = true;
    if (m_hwnd) DestroyWindow(m_hwnd);
    UnregisterClassW(kWindowClass, m_instance);
}

void Win32Platform::create_window(const WindowSetup& setup) {
    const std::wstring caption = wide(setup.caption);
    if (m_saver) {
        m_hwnd = m_saver->create(kWindowClass, caption.c_str(), m_instance, this);
        // Over every display, at the resolution Windows gives the window
        // (that of the display it is most on), not the system's.
        const auto get = NewerFunctions::get().get_dpi_for_window;
        if (m_hwnd && get && m_saver->full_screen()) m_dpi = get(m_hwnd);
    } else {
        constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
        const auto dpi = static_cast<UINT>(m_dpi);
        const SIZE size = frame_size(setup.width, setup.height, kStyle, 0, dpi);
        m_hwnd = CreateWindowExW(0, kWindowClass, caption.c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT, size.cx,
                                 size.cy, nullptr, nullptr, m_instance, this);
        // Placed on a monitor of another resolution than the system's: the
        // client area is the form's size at that one.
        const auto get = NewerFunctions::get().get_dpi_for_window;
        if (m_hwnd && get && get(m_hwnd) != dpi) {
            m_dpi = get(m_hwnd);
            const double scale = m_dpi / dpi;
            const SIZE scaled = frame_size(static_cast<int>(setup.width * scale + 0.5),
                                           static_cast<int>(setup.height * scale + 0.5), kStyle, 0,
                                           static_cast<UINT>(m_dpi));
            SetWindowPos(m_hwnd, nullptr, 0, 0, scaled.cx, scaled.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    if (!m_hwnd) throw RuntimeError("window", "cannot create the window");
    if (m_failure) std::rethrow_exception(m_failure);
    m_monitor = MonitorFromWindow(m_hwnd, MONITOR_DEFAULTTONEAREST);
    m_refresh = monitor_frame_interval(m_monitor);
    m_frames = m_compositor.frames(m_refresh, LoopClock::now());
    fit_picture();
}

Status Win32Platform::set_window_state(int state) {
    int command;
    switch (state) {
    case kNormal: command = SW_SHOWNORMAL; break;
    case kMinimised: command = SW_SHOWMINIMIZED; break;
    case kMaximised: command = SW_SHOWMAXIMIZED; break;
    default: return Status::failure("no such window state");
    }
    // The screen saver's windows keep the place the saver needs.
    if (m_saver) return Status::ok();
    m_show_command = command;
    if (m_shown) ShowWindow(m_hwnd, command);
    if (m_failure) std::rethrow_exception(m_failure);
    return Status::ok();
}

void Win32Platform::show() {
    m_shown = true;
    if (m_saver && m_saver->full_screen()) {
        ShowWindow(m_hwnd, SW_SHOW);
        // The keys come to the window in front.
        SetForegroundWindow(m_hwnd);
    } else {
        ShowWindow(m_hwnd, m_saver ? SW_SHOW : m_show_command);
    }
    if (m_failure) std::rethrow_exception(m_failure);
}

void Win32Platform::run(EventLoop& loop) {
    m_loop = &loop;
    if (m_picture_replaced) loop.picture_changed();
    m_picture_replaced = false;
    if (m_close_requested) loop.close_requested();
    turn_until_ended(loop, [this](LoopClock::time_point until, EventLoop&) { return wait(until); });
    m_loop = nullptr;
}

void Win32Platform::present(const Damage& damage) { copy_out(damage); }

void Win32Platform::present_all() {
    const PixelRect all{0, 0, m_picture.picture().width, m_picture.picture().height};
    copy_out(std::span(&all, 1));
}

template <typename Rects> void Win32Platform::copy_out(const Rects& rects) {
    if (!visible()) return;
    const HDC dc = GetDC(m_hwnd);
    for (const PixelRect& rect : rects) m_picture.copy_to(dc, rect);
    ReleaseDC(m_hwnd, dc);
    // GDI batches its calls: the copies are done before the canvas draws
    // on the pixels again.
    GdiFlush();
}

LRESULT CALLBACK Win32Platform::window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        static_cast<Win32Platform*>(create->lpCreateParams)->m_hwnd = hwnd;
    }
    auto* platform = reinterpret_cast<Win32Platform*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!platform || platform->m_failure) return DefWindowProcW(hwnd, message, wparam, lparam);
    try {
        platform->m_handled = true;
        return platform->handle(message, wparam, lparam);
    } catch (...) {
        platform->m_failure = std::current_exception();
        return 0;
    }
}

LRESULT Win32Platform::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    if (m_saver)
        if (const std::optional<LRESULT> answered = handle_as_saver(message, wparam, lparam)) return *answered;
    switch (message) {
    case WM_PAINT: paint(); return 0;
    case WM_ERASEBKGND: return 1; // WM_PAINT covers it all
    case WM_SIZE:
        // Asked of the window, not read from the message, which anyone may post.
        m_minimised = IsIconic(m_hwnd);
        if (!m_minimised) fit_picture();
        m_moved = true;
        return 0;
    case WM_MOVE: m_moved = true; return 0;
    case WM_LBUTTONDOWN: pressed(1, wparam, lparam); return 0;
    case WM_RBUTTONDOWN: pressed(2, wparam, lparam); return 0;
    case WM_MBUTTONDOWN: pressed(4, wparam, lparam); return 0;
    case WM_CLOSE: close_requested(); return 0;
    case WM_ENDSESSION:
        if (wparam) close_requested();
        return 0;
    case WM_DESTROY:
        // Not by us: the preview's window went, and its children with it.
        if (!m_destroying) close_requested();
        m_hwnd = nullptr;
        return 0;
    case kDpiChanged:
        resolution_changed(LOWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
        return 0;
    case WM_DISPLAYCHANGE: m_displays_changed = true; break;
    case WM_ENTERSIZEMOVE:
    case WM_ENTERMENULOOP:
        m_in_modal_loop = true;
        SetTimer(m_hwnd, kModalTimer, kModalTimerMs, nullptr);
        break;
    case WM_EXITSIZEMOVE:
    case WM_EXITMENULOOP:
        m_in_modal_loop = false;
        KillTimer(m_hwnd, kModalTimer);
        break;
    case WM_TIMER:
        // Ours only inside Windows' modal loop: one posted by anyone else
        // turns nothing.
        if (wparam == kModalTimer && m_in_modal_loop) modal_tick();
        return 0;
    default: break;
    }
    return DefWindowProcW(m_hwnd, message, wparam, lparam);
}

std::optional<LRESULT> Win32Platform::handle_as_saver(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (m_saver->answer(message, wparam, lparam)) {
    case SaverAnswer::kWindow: return std::nullopt;
    case SaverAnswer::kDefault: return DefWindowProcW(m_hwnd, message, wparam, lparam);
    case SaverAnswer::kRefuse: return 0;
    case SaverAnswer::kEnd:
        close_requested();
        // Deactivation goes on as Windows does it.
        return DefWindowProcW(m_hwnd, message, wparam, lparam);
    case SaverAnswer::kHideCursor: SetCursor(nullptr); return TRUE;
    case SaverAnswer::kCoverScreen:
        m_cover_screen = true;
        return std::nullopt;
    case SaverAnswer::kResolution:
        // Over the whole virtual screen still, drawn at the new resolution.
        m_dpi = LOWORD(wparam);
        m_cover_screen = true;
        picture_replaced();
        return 0;
    }
    return std::nullopt;
}

void Win32Platform::paint() {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(m_hwnd, &paint);
    const RECT& r = paint.rcPaint;
    m_picture.copy_to(dc, {r.left, r.top, r.right - r.left, r.bottom - r.top});
    EndPaint(m_hwnd, &paint);
}

void Win32Platform::pressed(std::int16_t button, WPARAM wparam, LPARAM lparam) {
    m_told_loop = true;
    if (m_loop) m_loop->mouse_down(button, shift_state(wparam), GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
}

void Win32Platform::resolution_changed(UINT dpi, const RECT& suggested) {
    m_dpi = dpi;
    SetWindowPos(m_hwnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // The canvas takes the new resolution even when the size stays.
    picture_replaced();
}

void Win32Platform::fit_picture() {
    RECT client;
    GetClientRect(m_hwnd, &client);
    if (m_picture.fit(client.right, client.bottom, GetSystemMetrics(SM_CXVIRTUALSCREEN),
                      GetSystemMetrics(SM_CYVIRTUALSCREEN)))
        picture_replaced();
}

void Win32Platform::picture_replaced() {
    m_told_loop = true;
    if (m_loop) m_loop->picture_changed();
    else m_picture_replaced = true;
}

void Win32Platform::close_requested() {
    m_told_loop = true;
    if (m_loop) m_loop->close_requested();
    else m_close_requested = true;
}

// Windows moves or sizes the window, or runs a menu, in a loop of its own
// that only returns when the user lets go: the loop gets its turns from the
// timer meanwhile, and the ticks go on.
void Win32Platform::modal_tick() {
    if (!m_loop) return;
    settle();
    if (!m_loop->turn(LoopClock::now(), Wake::kClock)) SendMessageW(m_hwnd, WM_CANCELMODE, 0, 0);
}

} // namespace runtime
