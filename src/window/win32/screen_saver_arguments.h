// What the program makes of Windows' screen-saver arguments, the contract
// between a screen saver and the system that starts it:
//   /s        run full screen, until the user moves or types;
//   /p HWND   run in the preview box, a child of window HWND;
//   /c[:HWND] show the settings (a .scr started with no argument, too);
//   /a HWND   change the password (Windows 95 and 98): nothing to do.
// Letters in either case, after / or -; a window given as "/p N" or "/p:N".
// The same program started as rays.exe with no argument runs in its own
// window.
//
// Standard C++ alone, so that every answer is checked without Windows.
#pragma once

#include "form/window_target.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace runtime {

struct SaverRequest {
    enum class Action {
        kRun,       // the animation, on `target`
        kConfigure, // a box saying there is nothing to set, owned by `owner`
        kNothing,   // end at once, status 0
        kRefuse,    // a box with `refusal`, status 2
    };
    Action action = Action::kRun;
    WindowTarget target{};
    std::uintptr_t owner = 0; // 0: no owner
    std::string refusal{};
};

// `args` after the program's name; `as_screen_saver` when the program was
// started by a name ending in .scr.
SaverRequest interpret_saver_arguments(std::span<const std::string_view> args, bool as_screen_saver);

} // namespace runtime
