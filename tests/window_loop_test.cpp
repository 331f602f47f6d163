// The window runtime's event loop on a simulated clock. A pretend platform
// drives the loop's turns as a real one does, but its wait only moves the
// clock: to the moment the loop asked for, or sooner when the world it
// plays wakes it (the window hidden or shown, a frame, a press, a quit
// request). Every tick the loop fires is read back from its tick log.
#include "form/form.h"
#include "window/window_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using Clock = runtime::LoopClock;
using runtime::Wake;

namespace {

// When the simulated clock reads the window's making.
const Clock::time_point kMade = Clock::time_point{} + 1h;

struct Span {
    Clock::duration from{}, to{};
    [[nodiscard]] bool holds(Clock::duration t) const { return t >= from && t < to; }
};

struct Press {
    Clock::duration at;
    std::int16_t button;
};

// Times from the window's making.
struct World {
    std::string name;
    Span hidden = {};
    Clock::duration frame_delay = {}; // after each picture sent; none asked for when zero
    std::vector<Press> presses = {};
    Span stopped = {}; // SIGSTOP to SIGCONT, or a browser's freeze to its resume: said when it ends
    // A host that puts the wakes off on its own terms (a browser: a hidden
    // tab's timers) and says when it had stopped the program (Wake::kResumed).
    bool host_defers = false;
    Span put_off = {}; // no wake comes in between, nobody says why (a busy machine, a host)
    Clock::duration slow_start = {}; // from the window's making to its first turn
    // From then on the resolution is doubled, and drawing the rays again at
    // it takes 200 ms.
    Clock::duration rescaled_at = {};
    // Then the picture is replaced at the same resolution, in a wake that
    // takes 200 ms (a busy machine's libdecor drawing its title bar anew).
    Clock::duration resized_at = {};
    // Then the platform takes 200 ms over what came while it slept (a
    // flood of events read) before the turn.
    Clock::duration flooded_at = {};
    Clock::duration length = 3s; // then a quit request ends the run
    // Every tick due by then has fired when the run ends.
    Clock::duration settled = 2950ms;
    runtime::WindowTarget target = {};
};

class SimulatedPlatform final : public runtime::Platform {
public:
    explicit SimulatedPlatform(const World& world) : m_world(world) {}

    // A quit signal that lands now, while a turn runs.
    void quit_now() { m_quit_at = since_start(); }

    int presents_while_hidden = 0;
    int wholes_after_hidden = 0; // pictures sent whole after the window came back
    std::vector<Wake> wakes;

    double dpi() const override { return m_rescaled ? 192 : 96; }
    void create_window(const runtime::WindowSetup&) override {}
    runtime::Status set_window_state(int) override { return runtime::Status::ok(); }
    void show() override { m_now += m_world.slow_start; }
    void run(runtime::EventLoop& loop) override {
        m_quit_at = m_world.length;
        turn_until_ended(loop, [&](Clock::time_point until, runtime::WindowEvents& events) {
            if (!wakes.empty() && wakes.back() == Wake::kQuit) throw std::logic_error("the loop went on after a quit");
            const runtime::WaitEnd ended = wait(until, events);
            wakes.push_back(ended.woke);
            return ended;
        });
    }
    Clock::time_point now() const override {
        // The first look at the clock after the new resolution is after
        // the rays were drawn again.
        if (m_redrawing) m_now += 200ms;
        m_redrawing = false;
        return m_now;
    }
    bool late_wakes_are_stalls() const override { return !m_world.host_defers; }
    runtime::Picture picture() const override { return {m_pixels.data(), 64, 64, 64 * 4}; }
    bool visible() const override {
        // A frame awaited half a second means the window is unseen, as on Wayland.
        return !m_world.hidden.holds(since_start()) && !(m_awaiting && m_now - m_asked >= 500ms);
    }
    std::chrono::nanoseconds frame_interval() const override { return 16'666'667ns; }
    bool display_asks_for_frames() const override { return m_world.frame_delay > 0s; }
    Clock::time_point frame_awaited_until() const override { return m_awaiting ? m_asked + 500ms : Clock::time_point{}; }
    void present(const runtime::Damage&) override { sent(false); }
    void present_all() override { sent(true); }

private:
    [[nodiscard]] Clock::duration since_start() const { return m_now - kMade; }

    runtime::WaitEnd wait(Clock::time_point until, runtime::WindowEvents& events) {
        // A quit that came while the turn ran ends the wait before it sleeps.
        if (m_quit_at <= since_start()) return {Wake::kQuit, m_now};
        Clock::time_point wake = until;
        std::vector<Clock::duration> moments = {m_world.hidden.from, m_world.hidden.to, m_quit_at,
                                                m_world.rescaled_at, m_world.resized_at, m_world.flooded_at};
        for (const Press& p : m_world.presses) moments.push_back(p.at);
        for (Clock::duration t : moments)
            if (t > since_start()) wake = std::min(wake, kMade + t);
        if (m_awaiting) wake = std::min(wake, m_frame_comes);
        const Clock::duration before = since_start();
        m_now = std::max(wake, m_now) + 300us; // the wait overshoots, the dispatch takes a while
        if (m_world.put_off.holds(since_start())) m_now = kMade + m_world.put_off.to + 1ms;
        const bool stopped = m_world.stopped.holds(since_start());
        if (stopped) m_now = kMade + m_world.stopped.to + 1ms;
        const Clock::time_point slept_until = m_now;
        if (m_quit_at <= since_start()) return {Wake::kQuit, slept_until};
        // As SIGCONT and a page's resume say.
        Wake woke = stopped ? Wake::kResumed : Wake::kClock;
        if (m_awaiting && m_now >= m_frame_comes) {
            m_awaiting = false;
            woke = Wake::kFrame;
        }
        for (const Press& p : m_world.presses)
            if (p.at > before && p.at <= since_start()) {
                events.mouse_down(p.button, 0, 10, 20);
                woke = Wake::kInput;
            }
        if (m_world.rescaled_at > 0s && !m_rescaled && since_start() >= m_world.rescaled_at) {
            m_rescaled = m_redrawing = true;
            events.picture_changed();
            woke = Wake::kInput;
        }
        if (m_world.resized_at > 0s && !m_resized && since_start() >= m_world.resized_at) {
            m_resized = m_redrawing = true;
            events.picture_changed();
            woke = Wake::kInput;
        }
        if (m_world.flooded_at > 0s && !m_flooded && since_start() >= m_world.flooded_at) {
            m_flooded = true;
            m_now += 200ms;
            woke = Wake::kInput;
        }
        return {woke, slept_until};
    }

    void sent(bool whole) {
        if (m_world.hidden.holds(since_start())) ++presents_while_hidden;
        if (whole && since_start() >= m_world.hidden.to && m_world.hidden.to > 0s) ++wholes_after_hidden;
        if (m_world.frame_delay == 0s || m_awaiting) return;
        m_awaiting = true;
        m_asked = m_now;
        m_frame_comes = m_now + m_world.frame_delay;
    }

    const World& m_world;
    mutable Clock::time_point m_now = kMade;
    bool m_rescaled = false, m_resized = false, m_flooded = false;
    mutable bool m_redrawing = false;
    Clock::duration m_quit_at{};
    mutable std::vector<std::uint32_t> m_pixels = std::vector<std::uint32_t>(64 * 64);
    bool m_awaiting = false;
    Clock::time_point m_asked{}, m_frame_comes{};
};

struct RecordingForm final : runtime::Form {
    void load() override {}
    void mouse_down(std::int16_t button, std::int16_t, float x, float y) override {
        presses.push_back({button, x, y, ticks});
        if (button == runtime::kRightButton) runtime->end();
    }
    void timer_tick() override {
        // Something to show, or nothing would be presented.
        (void)runtime->draw_line(runtime::kLineStartGiven, 0, 0, 150, 150, runtime::rgb(255, 0, 0));
        if (++ticks == on_tick_at) on_tick();
    }
    struct Seen {
        std::int16_t button;
        float x, y;
        int after_ticks;
    };
    runtime::FormRuntime* runtime = nullptr;
    std::vector<Seen> presses;
    int ticks = 0;
    int on_tick_at = 0;
    std::function<void()> on_tick;
};

struct Fired {
    Clock::duration at, deadline; // from the window's making
};

struct LoopRun {
    std::vector<Fired> fired;
    std::vector<RecordingForm::Seen> presses;
    int ticks = 0;
    int presents_while_hidden = 0, wholes_after_hidden = 0;
    std::vector<Wake> wakes;
};

// Runs the loop through `world`; `prepare` may set the form and platform up.
LoopRun run_through(const World& world, const std::function<void(RecordingForm&, SimulatedPlatform&)>& prepare = {}) {
    // A temporary file rather than open_memstream(), which Windows lacks.
    std::FILE* log = std::tmpfile();
    if (!log) throw std::runtime_error("no temporary file for the tick log");
    LoopRun run;
    {
        auto owned = std::make_unique<SimulatedPlatform>(world);
        SimulatedPlatform& platform = *owned;
        // A temporary description: the runtime keeps a copy (ASan sees a dangling one).
        runtime::WindowRuntime window(runtime::FormDescription{"Form1", 960, 960, 10, true}, world.target,
                                      std::move(owned));
        window.set_tick_log(log);
        RecordingForm form;
        form.runtime = &window;
        if (prepare) prepare(form, platform);
        EXPECT_EQ(window.run(form), 0);
        run.presses = form.presses;
        run.ticks = form.ticks;
        run.presents_while_hidden = platform.presents_while_hidden;
        run.wholes_after_hidden = platform.wholes_after_hidden;
        run.wakes = platform.wakes;
    }
    std::string text;
    std::rewind(log);
    for (int c; (c = std::fgetc(log)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(log);
    std::istringstream in(text);
    std::string word;
    std::vector<std::pair<long long, long long>> ticks;
    for (long long at, deadline, presented; in >> word;)
        if (word == "tick" && (in >> at >> deadline >> presented)) ticks.emplace_back(at, deadline);
    const long long made = kMade.time_since_epoch() / 1ns;
    for (const auto& [at, deadline] : ticks)
        run.fired.push_back({std::chrono::nanoseconds(at - made), std::chrono::nanoseconds(deadline - made)});
    return run;
}

// Where successive deadlines are not an interval apart.
std::vector<std::size_t> gaps(const std::vector<Fired>& fired) {
    std::vector<std::size_t> at;
    for (std::size_t i = 1; i < fired.size(); ++i)
        if (fired[i].deadline - fired[i - 1].deadline != 10ms) at.push_back(i);
    return at;
}

bool none_early(const std::vector<Fired>& fired) {
    return std::all_of(fired.begin(), fired.end(), [](const Fired& f) { return f.at >= f.deadline; });
}

} // namespace

TEST(WindowLoop, EveryTickFiresInOrderAndNothingIsShownWhileHidden) {
    const std::vector<World> worlds = {
        {.name = "visible, no frames asked for"},
        {.name = "hidden 0.5 to 2.2 s", .hidden = {500ms, 2200ms}},
        {.name = "frames 150 ms late", .frame_delay = 150ms, .settled = 2800ms},
        {.name = "a start that took 300 ms, the window visible at once", .slow_start = 300ms},
        {.name = "the resolution doubled at 1 s, the rays drawn again for 200 ms", .rescaled_at = 1s},
        {.name = "the window resized at 1 s, in a wake that took 200 ms", .resized_at = 1s},
        {.name = "a flood read for 200 ms on waking at 1 s", .flooded_at = 1s},
        {.name = "a busy machine: no wake from 1 to 1.6 s", .put_off = {1s, 1600ms}},
        {.name = "frames 150 ms late, hidden 0.5 to 2.2 s",
         .hidden = {500ms, 2200ms},
         .frame_delay = 150ms,
         .settled = 2800ms},
        // Unseen after half a second: one wake a second until the frame comes.
        {.name = "frames that come after 2 s", .frame_delay = 2s, .settled = 2s},
        {.name = "a left press just before a tick, a middle one just after",
         .frame_delay = 16ms,
         .presses = {{995ms, runtime::kLeftButton}, {1001ms, runtime::kMiddleButton}}},
    };
    for (const World& w : worlds) {
        SCOPED_TRACE(w.name);
        const LoopRun run = run_through(w);
        EXPECT_EQ(gaps(run.fired), std::vector<std::size_t>{});
        EXPECT_TRUE(none_early(run.fired));
        ASSERT_FALSE(run.fired.empty());
        EXPECT_EQ(run.fired.front().deadline, 10ms);
        EXPECT_GE(run.fired.back().deadline, w.settled);
        EXPECT_EQ(run.presents_while_hidden, 0);
        if (w.hidden.to > 0s) {
            EXPECT_GE(run.wholes_after_hidden, 1);
        }
        ASSERT_EQ(run.presses.size(), w.presses.size());
        for (std::size_t i = 0; i < w.presses.size(); ++i) {
            EXPECT_EQ(run.presses[i].button, w.presses[i].button);
            EXPECT_FLOAT_EQ(run.presses[i].x, 150.0f); // 10 px at 96 dpi
            EXPECT_FLOAT_EQ(run.presses[i].y, 300.0f);
        }
        EXPECT_EQ(run.wakes.back(), Wake::kQuit);
    }
}

TEST(WindowLoop, OnlyAStallDropsTicksAndThenWithoutABurst) {
    for (const World& w : {World{.name = "SIGSTOP 2 s", .stopped = {1s, 3s}, .length = 5s, .settled = 4960ms},
                           World{.name = "SIGSTOP 0.4 s", .stopped = {1s, 1400ms}, .length = 3s},
                           World{.name = "SIGSTOP 2 s while frames come late",
                                 .frame_delay = 150ms,
                                 .stopped = {1s, 3s},
                                 .length = 5s,
                                 .settled = 4800ms}}) {
        SCOPED_TRACE(w.name);
        const LoopRun run = run_through(w);
        const std::vector<std::size_t> at = gaps(run.fired);
        ASSERT_EQ(at.size(), 1u);
        EXPECT_TRUE(none_early(run.fired));
        // The ticks after the stall start an interval after the wake, one
        // at a time: the batch at the wake holds only what was due by the
        // plan made before the stop (at most half a second on, while a
        // frame was awaited).
        const Fired& resumed = run.fired[at[0]];
        EXPECT_GT(resumed.deadline, w.stopped.to);
        EXPECT_LT(resumed.deadline, w.stopped.to + 20ms);
        EXPECT_LE(run.fired[at[0] - 1].deadline, w.stopped.from + 510ms);
        EXPECT_GE(run.fired.back().deadline, w.settled);
    }
}

TEST(WindowLoop, AHostThatPutsWakesOffLosesNoTickAndWhatItStoppedIsAStall) {
    const LoopRun put_off = run_through({.name = "hidden, the wakes put off from 1 to 3.5 s",
                                         .hidden = {500ms, 4s},
                                         .host_defers = true,
                                         .put_off = {1s, 3500ms},
                                         .length = 5s});
    EXPECT_EQ(gaps(put_off.fired), std::vector<std::size_t>{});
    EXPECT_TRUE(none_early(put_off.fired));
    EXPECT_GE(put_off.fired.back().deadline, 4950ms);
    EXPECT_GT(std::count(put_off.wakes.begin(), put_off.wakes.end(), Wake::kClock), 0);

    const LoopRun frozen = run_through(
        {.name = "frozen 1 to 3 s", .stopped = {1s, 3s}, .host_defers = true, .length = 5s, .settled = 4960ms});
    const std::vector<std::size_t> at = gaps(frozen.fired);
    ASSERT_EQ(at.size(), 1u);
    EXPECT_GT(frozen.fired[at[0]].deadline, 3s);
    EXPECT_LT(frozen.fired[at[0]].deadline, 3s + 20ms);
    EXPECT_GE(frozen.fired.back().deadline, 4960ms);
    EXPECT_EQ(std::count(frozen.wakes.begin(), frozen.wakes.end(), Wake::kResumed), 1);
}

TEST(WindowLoop, TheProgramEndsOnARightPressAndOnAQuitThatLandsDuringATurn) {
    // The press ends the program before the ticks due with it.
    const LoopRun pressed = run_through({.name = "right press", .presses = {{1000ms, runtime::kRightButton}}});
    ASSERT_EQ(pressed.presses.size(), 1u);
    EXPECT_EQ(pressed.ticks, pressed.presses[0].after_ticks);
    EXPECT_GE(pressed.ticks, 95);
    EXPECT_EQ(pressed.wakes.back(), Wake::kInput);
    // On a background the press is the desktop's: the form hears nothing,
    // and the program runs on to the quit request.
    using Kind = runtime::WindowTarget::Kind;
    for (const Kind kind : {Kind::kRootWindow, Kind::kScreenSaverWindow}) {
        const LoopRun background = run_through(
            {.name = "right press on a background", .presses = {{1000ms, runtime::kRightButton}}, .target = {kind}});
        EXPECT_TRUE(background.presses.empty());
        EXPECT_EQ(background.wakes.back(), Wake::kQuit);
    }

    // A quit signal during the 120th tick: that turn finishes and shows its
    // ticks, and the wait after it ends the program without sleeping.
    const LoopRun quit = run_through({.name = "quit"}, [](RecordingForm& form, SimulatedPlatform& platform) {
        form.on_tick_at = 120;
        form.on_tick = [&platform] { platform.quit_now(); };
    });
    EXPECT_EQ(quit.wakes.back(), Wake::kQuit);
    EXPECT_EQ(quit.fired.size(), static_cast<std::size_t>(quit.ticks));
    EXPECT_GE(quit.ticks, 120);
    EXPECT_LT(quit.ticks, 123); // no more than the batch it landed in
}
