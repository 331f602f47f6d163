// Where the form draws: a window of its own, shown as the form asks or
// over the whole screen, or a window that another program made and hands
// over (a screen saver's, the desktop's root).
//
// A background (the root, the desktop window made in its place, the
// Wayland layer background, a screen saver's window) is ended by whoever
// started it: a session, a screen saver. The presses on it are the
// desktop's, never the form's.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace runtime {

struct WindowTarget {
    // kScreenSaverWindow: the one a screen saver names in place of the root.
    enum class Kind { kOwnWindow, kFullScreenWindow, kGivenWindow, kRootWindow, kScreenSaverWindow };
    Kind kind = Kind::kOwnWindow;
    // The window's id or handle, for kGivenWindow and kScreenSaverWindow:
    // wide enough for any window system's.
    std::uintptr_t window = 0;

    // A window of our own: the user's to move, close, and put full screen.
    [[nodiscard]] bool own() const { return kind == Kind::kOwnWindow || kind == Kind::kFullScreenWindow; }
    // Drawn on as a background: no press reaches the form.
    [[nodiscard]] bool background() const {
        return kind == Kind::kRootWindow || kind == Kind::kScreenSaverWindow;
    }
};

// A window id as X tools print them: decimal, or hexadecimal after 0x, of
// at most 32 bits. Nothing for anything else, and for 0, which names no
// window.
std::optional<std::uintptr_t> parse_window_id(std::string_view text);

} // namespace runtime
