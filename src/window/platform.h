// A window system as the window runtime sees it: one top-level window, its
// input, a way to show the kept picture, and the wait between two turns of
// the shared event loop. X11 (x11/), Wayland (wayland/: a window, and the
// layer-shell background), Windows (win32/) and the browser (web/) each
// implement it in their own folder; the event loop, the timer and the form
// never know which one they run on. The pure virtual members are what
// every platform does; each optional one says which platforms need it, and
// why. docs/design.md, "Adding a platform", tells how to add one.
//
// The loop does one turn per wake (EventLoop::turn): it fires the ticks that
// fell due, presents what they changed, and says when it next needs to run.
// How the program sleeps until then is the platform's alone: a wait on a
// display connection, a message queue and a waitable timer, a browser's
// animation frames. A platform whose host calls it back, rather than one
// that blocks, turns the loop from those callbacks.
//
// Every call happens on the one thread. A failure of the window system (the
// connection lost, a protocol error, a window destroyed by someone else)
// raises a RuntimeError in the program's own words.
#pragma once

#include "draw/damage.h"
#include "draw/picture.h"
#include "form/status.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <type_traits>

namespace runtime {

using LoopClock = std::chrono::steady_clock;

// The frame interval of a display that does not say its refresh rate: 60 Hz.
inline constexpr auto kUnknownFrameInterval = std::chrono::nanoseconds(1'000'000'000 / 60);

// What a window looks like before it is first shown.
struct WindowSetup {
    std::string_view caption; // the title bar's text
    std::string_view app_id;  // the desktop entry's name: WM_CLASS, xdg app id
    int width, height;        // pixels, the size the window is restored to
};

// What a platform tells the event loop while it handles what arrived.
class WindowEvents {
public:
    virtual ~WindowEvents() = default;
    // A press in the client area, in the form's button codes (1 left,
    // 2 right, 4 middle) with the shift state (1 shift, 2 control, 4 alt);
    // x and y in pixels. Other buttons and the wheel are not reported.
    virtual void mouse_down(std::int16_t button, std::int16_t shift, int x, int y) = 0;
    // The user closed the window through the window system, or a window
    // that another program lent us went away: the program ends with 0.
    virtual void close_requested() = 0;
    // The picture was replaced or resized, or the resolution changed: the
    // canvas must draw on picture() at dpi() from now on.
    virtual void picture_changed() = 0;
};

// What ended a platform's wait.
enum class Wake {
    kClock, // the moment the loop asked for came, and nothing else
    kInput, // the window system said something, handled before the turn
    kFrame, // the display asked for the next picture
    kQuit,  // the user or the system asked the program to end
    // The program had been stopped and let go on (SIGSTOP and SIGCONT, a
    // browser that froze the page and resumed it): judged by its lateness,
    // a stall.
    kResumed,
};

// What ended a platform's wait, and when its sleep ended: before it handled
// what had arrived, which may take a while (a flood of events read, a title
// bar drawn anew). A wake is judged a stall by when the sleep ended, never
// by the platform's own work after it.
struct WaitEnd {
    Wake woke;
    LoopClock::time_point slept_until;
};

// The shared event loop, as the platform that drives it sees it.
class EventLoop : public WindowEvents {
public:
    // One turn at `now`, after a wait that `woke` ended, its sleep at
    // `slept_until` (`now` where the platform does not say): fires the
    // ticks that fell due, runs their handlers and presents what they
    // changed. Returns the moment the loop next needs a turn, which the
    // platform's wait ends at or before (time_point::max() when only an
    // event can bring one), or nothing once the program has ended.
    virtual std::optional<LoopClock::time_point> turn(LoopClock::time_point now, Wake woke,
                                                      LoopClock::time_point slept_until) = 0;
    std::optional<LoopClock::time_point> turn(LoopClock::time_point now, Wake woke) { return turn(now, woke, now); }
};

class Platform {
public:
    virtual ~Platform() = default;

    // The resolution that maps twips to pixels: the desktop's setting, never
    // the screen's claimed size in millimetres.
    [[nodiscard]] virtual double dpi() const = 0;

    // Creates the window, not shown yet; picture() is valid afterwards. A
    // platform lent a window by another program (WindowTarget) takes that
    // one as it is instead, and ignores `setup`.
    virtual void create_window(const WindowSetup& setup) = 0;
    // kNormal, kMinimised or kMaximised; before show() it is how the window
    // first appears. A lent window stays as its owner keeps it.
    virtual Status set_window_state(int state) = 0;
    virtual void show() = 0;

    // Runs `loop` until a turn says the program has ended: a turn now, and
    // one each time the platform wakes, at the moment the last turn asked
    // for or sooner. While it waits it handles what the window system says
    // and tells `loop`. A platform whose host calls it back (a browser)
    // returns at once and turns the loop from those callbacks.
    virtual void run(EventLoop& loop) = 0;
    // The clock the loop's moments are on.
    [[nodiscard]] virtual LoopClock::time_point now() const { return LoopClock::now(); }
    // Whether a wake far later than the loop asked for (a second) means that
    // the machine froze: a stall, whose missed ticks are dropped. True where
    // the platform's own wait decides when it wakes; a stop it can tell
    // (SIGCONT) it says with a Wake::kResumed. The browser says false: it
    // puts a page's callbacks off on its own terms (a hidden tab's timers,
    // once a second or a minute), and says when it stopped the page instead.
    [[nodiscard]] virtual bool late_wakes_are_stalls() const { return true; }

    // The kept picture. It changes only inside create_window() and the
    // wait, which then call picture_changed(), and in claim_picture() and
    // claim_released_picture().
    [[nodiscard]] virtual Picture picture() const = 0;
    // Before anything is drawn: a platform that handed the picture's memory
    // to the compositor moves the picture to memory of its own, holding the
    // same pixels, and returns true. Wayland's window needs it: its picture
    // is a wl_shm buffer that the compositor reads until it releases it.
    // Where the display server copies the picture when told (an X put, a
    // GDI copy, putImageData), nothing is handed over.
    virtual bool claim_picture() { return false; }
    // The same at the start of each turn, but only onto memory the
    // compositor has given back, never new memory: what was just drawn is
    // copied while it is still in the cache. Wayland's window, likewise.
    virtual bool claim_released_picture() { return false; }

    // True while any of the window can be seen; while it cannot, the picture
    // goes on changing and nothing is presented.
    [[nodiscard]] virtual bool visible() const = 0;
    // Time between two frames of the display the window is on (its refresh,
    // kUnknownFrameInterval where it does not say): while the window is
    // visible the loop sends at most one picture a frame.
    [[nodiscard]] virtual std::chrono::nanoseconds frame_interval() const = 0;
    // Whether the display asks for each picture, so that the loop keeps no
    // frames of its own and draws when a frame has come and a tick is due.
    // Wayland's frame callbacks and the browser's animation frames do; an
    // X server and Windows take a picture whenever it is sent.
    [[nodiscard]] virtual bool display_asks_for_frames() const { return false; }
    // Where the display asks for frames: while a frame asked for has not
    // come, nothing drawn can be shown sooner, so until this moment the
    // loop lets the due ticks wait for it and runs them when it comes. The
    // clock's epoch while none is awaited. Wayland needs it: the frame
    // callback follows each commit. The browser asks for an animation frame
    // at every turn, and so never awaits one for long.
    [[nodiscard]] virtual LoopClock::time_point frame_awaited_until() const { return {}; }
    // Where the loop keeps the frames: a moment by which a picture must go
    // out to be shown at a display frame (a vblank, less the time a picture
    // takes to get there), the others a frame_interval() apart; the clock's
    // epoch where the platform cannot tell, and the loop keeps a grid of
    // its own. X11 tells where the server reports its vblanks (Present),
    // Windows where the desktop compositor reports its timing.
    [[nodiscard]] virtual LoopClock::time_point frame_due() const { return {}; }

    // Shows the pixels of the picture that `damage` covers, or all of it.
    // A platform may hold damage back (the compositor has not asked for a
    // frame, the server does not read) and show it with later damage.
    virtual void present(const Damage& damage) = 0;
    virtual void present_all() = 0;

    // For rays-tick-log, which benchmarks and tests run: a line on `log`
    // for each picture sent to the display server, where that is not when
    // present() is called. X11 needs it: it holds damage back while the
    // server has not read the last put, and sends it later.
    virtual void log_presents(std::FILE* /*log*/) {}

protected:
    // The run() of a platform whose wait blocks: a turn now, then one after
    // each wait, until a turn says the program has ended. `wait(until,
    // loop)` returns at `until` at the latest, having told `loop` what
    // arrived, and says what woke it: a WaitEnd, or a Wake alone where the
    // platform does nothing much on waking.
    template <typename Wait>
    void turn_until_ended(EventLoop& loop, Wait&& wait) {
        for (auto next = loop.turn(now(), Wake::kClock); next;) {
            const auto ended = wait(*next, loop);
            const LoopClock::time_point at = now();
            if constexpr (std::is_same_v<std::decay_t<decltype(ended)>, WaitEnd>)
                next = loop.turn(at, ended.woke, ended.slept_until);
            else
                next = loop.turn(at, ended);
        }
    }
};

} // namespace runtime
