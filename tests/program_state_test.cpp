// A program handed over to a new instance of itself, as the page does to
// give back memory: the new one shows the same picture and goes on with the
// same rays at the same ticks; what no run reaches is refused, and the new
// one then starts afresh.
#include "draw/picture.h"
#include "form/colour.h"
#include "window/program.h"
#include "window/program_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using namespace std::chrono_literals;
using Clock = runtime::LoopClock;

namespace {

const Clock::time_point kMade = Clock::time_point{} + 1h;

// A window whose host turns the loop (as a browser does): run() returns at
// once, the test turns the loop at the moments it chooses, and a late turn
// is the host's doing, not a stall.
class HostedPlatform final : public runtime::Platform {
public:
    explicit HostedPlatform(Clock::time_point now) : m_now(now) {}

    void turn(Clock::time_point at) {
        m_now = at;
        ASSERT_TRUE(m_loop->turn(at, runtime::Wake::kClock));
    }
    [[nodiscard]] const std::vector<std::uint32_t>& pixels() const { return m_pixels; }

    double dpi() const override { return 96; }
    void create_window(const runtime::WindowSetup&) override {}
    runtime::Status set_window_state(int) override { return runtime::Status::ok(); }
    void show() override {}
    void run(runtime::EventLoop& loop) override { m_loop = &loop; }
    Clock::time_point now() const override { return m_now; }
    bool late_wakes_are_stalls() const override { return false; }
    runtime::Picture picture() const override { return {m_pixels.data(), 320, 200, 320 * 4}; }
    bool visible() const override { return true; }
    std::chrono::nanoseconds frame_interval() const override { return 16'666'667ns; }
    void present(const runtime::Damage&) override {}
    void present_all() override {}

private:
    Clock::time_point m_now;
    runtime::EventLoop* m_loop = nullptr;
    // As a window's picture starts: the background.
    mutable std::vector<std::uint32_t> m_pixels = std::vector<std::uint32_t>(320 * 200, runtime::kBackground | runtime::kOpaque);
};

struct Instance {
    HostedPlatform* platform;
    std::unique_ptr<rays::Program> program;
};

Instance make(Clock::time_point at) {
    auto* platform = new HostedPlatform(at); // owned by the program
    return {platform,
            std::make_unique<rays::Program>(runtime::WindowTarget{}, std::unique_ptr<runtime::Platform>(platform))};
}

} // namespace

TEST(HandOver, TheNewInstanceGoesOnAsTheOldWouldHave) {
    // Handed over a little before the first wipe, whose new start point
    // comes from the random numbers; both then go on past it.
    Instance old = make(kMade);
    old.program->run();
    const Clock::time_point handed_at = kMade + 99'955ms;
    old.platform->turn(handed_at);
    const std::vector<std::byte> bytes = rays::to_bytes(old.program->state());

    Instance next = make(handed_at + 30ms);
    const std::optional<rays::ProgramState> state = rays::from_bytes(bytes);
    ASSERT_TRUE(state);
    ASSERT_FALSE(next.program->resume(*state).failed());
    next.program->run();
    EXPECT_EQ(next.platform->pixels(), old.platform->pixels()) << "the picture at the hand-over";

    for (const auto at : {handed_at + 40ms, kMade + 100'500ms}) {
        old.platform->turn(at);
        next.platform->turn(at);
        EXPECT_EQ(next.program->ticks(), old.program->ticks());
        EXPECT_TRUE(next.platform->pixels() == old.platform->pixels());
    }
    EXPECT_EQ(old.program->ticks(), 10'050u);
}

TEST(HandOver, WhatNoRunReachesIsRefusedAndTheRaysStartAfresh) {
    Instance old = make(kMade);
    old.program->run();
    old.platform->turn(kMade + 2s);
    const rays::ProgramState good = old.program->state();
    const std::vector<std::byte> good_bytes = rays::to_bytes(good);
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

    struct Case {
        const char* what;
        std::function<void(std::vector<std::byte>&)> bytes;
        std::function<void(rays::ProgramState&)> state;
    };
    const Case cases[] = {
        {"cut short", [](auto& b) { b.pop_back(); }, {}},
        {"a line more than counted", [](auto& b) { b.resize(b.size() + sizeof(runtime::RecordedLine)); }, {}},
        {"bytes of another kind", [](auto& b) { b[0] = std::byte{'R'}; }, {}},
        {"a counter between steps", {}, [](auto& s) { s.form.Counter += 50; }},
        {"no colours", {}, [](auto& s) { s.form.ColourCount = 0; }},
        {"a start point not a number", {}, [=](auto& s) { s.form.OriginY = kNaN; }},
        {"a pen of no width", {}, [](auto& s) { s.runtime.drawing.lines[5].pen_width = 0; }},
        {"a line to infinity", {}, [](auto& s) { s.runtime.drawing.lines[0].x2 = INFINITY; }},
        {"an unknown fill style", {}, [](auto& s) { s.runtime.drawing.fill_style = 9; }},
        {"more lines than a canvas keeps", {}, [](auto& s) { s.runtime.drawing.lines.resize(10'001, s.runtime.drawing.lines[0]); }},
    };
    for (const Case& c : cases) {
        std::vector<std::byte> bytes = good_bytes;
        if (c.state) {
            rays::ProgramState changed = good;
            c.state(changed);
            bytes = rays::to_bytes(changed);
        }
        if (c.bytes) c.bytes(bytes);
        Instance next = make(kMade + 3s);
        const std::optional<rays::ProgramState> state = rays::from_bytes(bytes);
        EXPECT_EQ(state.has_value(), !c.bytes) << c.what;
        if (state) {
            EXPECT_TRUE(next.program->resume(*state).failed()) << c.what;
        }
        next.program->run();
        next.platform->turn(kMade + 4s);
        // From its own start: 100 rays, none carried.
        EXPECT_EQ(next.program->ticks(), 100u) << c.what;
        EXPECT_EQ(next.program->state().runtime.drawing.lines.size(), 100u) << c.what;
    }
}
