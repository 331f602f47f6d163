// The browser as the window system, through emscripten's html5.h and
// page_library.js. What it implements is listed in web_platform.h.
#include "window/web/web_platform.h"

#include "form/failure_reason.h"
#include "form/status.h"
#include "form/units.h"
#include "window/web/canvas_presenter.h"
#include "window/web/page_canvas.h"
#include "window/web/page_library.h"

#include <emscripten/eventloop.h>
#include <emscripten/heap.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {
namespace {

constexpr const char* kCanvas = "#canvas";
// The longest the page waits for a frame while it counts as visible before
// a timer turns the loop instead.
constexpr auto kFramesStopped = std::chrono::seconds(1);
// WebAssembly's memory only grows. Once the page has kept one size this
// long with this much more memory than a start at that size takes (a
// larger size before took it), it hands the program over to a new
// instance of itself, and the memory goes with the old one. The kept
// picture then holds no more than the canvas.
constexpr auto kGiveBackAfter = std::chrono::seconds(10);
constexpr std::size_t kMemoryToGiveBack = std::size_t{64} << 20;

class WebPlatform final : public Platform {
public:
    WebPlatform() : m_first_heap(emscripten_get_heap_size()), m_sized_at(now()) {}
    ~WebPlatform() override { stop(); }

    double dpi() const override { return kDefaultDpi * m_canvas.ratio(); }
    void create_window(const WindowSetup& setup) override;
    Status set_window_state(int /*state*/) override { return Status::ok(); }
    void show() override;
    void run(EventLoop& loop) override;
    Picture picture() const override { return m_canvas.picture(); }
    bool visible() const override { return m_visible; }
    std::chrono::nanoseconds frame_interval() const override { return kUnknownFrameInterval; }
    // A turn for each animation frame in which a tick fell due.
    bool display_asks_for_frames() const override { return true; }
    // The browser runs a hidden tab's timers once a second, or a minute, as
    // it sees fit; only its freeze stops the page.
    bool late_wakes_are_stalls() const override { return false; }
    void present(const Damage& damage) override {
        m_presenter.add(damage);
        want_frame();
    }
    void present_all() override {
        m_presenter.damage_all();
        want_frame();
    }

private:
    static EM_BOOL frame_came(double time, void* self);
    static void timer_fired(void* self);
    static EM_BOOL mouse_pressed(int type, const EmscriptenMouseEvent* event, void* self);
    static EM_BOOL visibility_changed(int type, const EmscriptenVisibilityChangeEvent* event, void* self);
    static EM_BOOL resized(int type, const EmscriptenUiEvent* event, void* self);
    static void frozen(void* self) { static_cast<WebPlatform*>(self)->m_frozen = true; }
    static void right_press(void* self, double x, double y);
    static void started(void* self);
    static void box_changed(void* self) { resized(0, nullptr, self); }

    void follow_page();
    // Asks the page for a new instance when memory is to be given back.
    void give_back_memory(LoopClock::time_point at);
    void turn(LoopClock::time_point at, Wake woke);
    void schedule(LoopClock::time_point next);
    void set_timer(LoopClock::time_point at);
    void clear_timer();
    void want_frame();
    void press(int button, int shift, double css_x, double css_y);
    // Held still on its first picture until the person starts it.
    [[nodiscard]] bool held() const { return m_awaits_start && m_ticked; }
    void stop();
    // The program's end: as asked (no error), or with a run-time error.
    void end(std::optional<std::string_view> error);
    template <typename Handler> void guarded(Handler&& handler);

    EventLoop* m_loop = nullptr;
    bool m_ended = false;
    bool m_frozen = false; // since the last turn
    bool m_visible = false;
    bool m_awaits_start = false; // asked for reduced motion, and not started yet
    bool m_ticked = false;       // a turn came when ticks were due, and fired them
    bool m_memory_weighed = false; // at the canvas's size: once, then at the next size
    const std::size_t m_first_heap; // the memory at the start
    LoopClock::time_point m_sized_at; // when the canvas took its size
    PageCanvas m_canvas;
    CanvasPresenter m_presenter;
    LoopClock::time_point m_next = LoopClock::time_point::max(); // when the loop asked to turn again
    LoopClock::time_point m_last_turn{}; // when it last turned
    long m_frame = 0; // the animation frame asked for, 0 when none is
    long m_timer = 0; // the timeout set, 0 when none is
};

// A run-time error in a callback ends the program on the page: nothing
// unwinds into the browser.
template <typename Handler> void WebPlatform::guarded(Handler&& handler) {
    if (m_ended || !m_loop) return;
    try {
        handler();
    } catch (...) {
        end(failure_reason(std::current_exception()));
    }
}

void WebPlatform::create_window(const WindowSetup& /*setup*/) {
    // The page's canvas is the window, and it fills the viewport: the
    // setup's size, the one to restore to, has no meaning here.
    rays_page_watch(this, frozen, right_press, started, box_changed);
    m_awaits_start = rays_page_still();
    m_visible = false;
    follow_page();
}

// The canvas and the picture for the page as it is now; the loop hears of
// a new picture or resolution.
void WebPlatform::follow_page() {
    const PageCanvas::Change change = m_canvas.follow();
    if (change.canvas_resized) {
        m_sized_at = now();
        m_memory_weighed = false;
    }
    if (change.canvas_resized || change.picture_changed) m_presenter.damage_all();
    if (change.picture_changed && m_loop) m_loop->picture_changed();
}

void WebPlatform::show() {
    EmscriptenVisibilityChangeEvent status{};
    m_visible = emscripten_get_visibility_status(&status) != EMSCRIPTEN_RESULT_SUCCESS || !status.hidden;
    m_presenter.damage_all();
}

void WebPlatform::run(EventLoop& loop) {
    m_loop = &loop;
    emscripten_set_visibilitychange_callback(this, false, visibility_changed);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, resized);
    emscripten_set_mousedown_callback(kCanvas, this, false, mouse_pressed);
    guarded([this] { turn(now(), Wake::kClock); });
}

// One turn of the loop at `at`, then the callback that brings the next.
void WebPlatform::turn(LoopClock::time_point at, Wake woke) {
    // A freeze stops every callback; the first after it is late by the
    // time frozen, and the loop drops the ticks missed meanwhile.
    if (m_frozen) woke = Wake::kResumed;
    m_frozen = false;
    // Held on its first picture, a turn at the moment of the last fires no
    // tick: it shows what changed and hears of the end.
    if (held()) at = m_last_turn;
    // The loop asks to turn again when the next tick falls due.
    if (at >= m_next) m_ticked = true;
    m_last_turn = at;
    const std::optional<LoopClock::time_point> next = m_loop->turn(at, woke);
    if (!next) {
        end(std::nullopt);
        return;
    }
    schedule(*next);
    give_back_memory(at);
}

void WebPlatform::give_back_memory(LoopClock::time_point at) {
    // Held on its first picture, the ticks wait for the person: a new
    // instance would take them up from the start of the wait.
    if (m_memory_weighed || m_awaits_start || at - m_sized_at < kGiveBackAfter) return;
    // The memory grows only for a new size: weighed once a size, not every
    // frame.
    m_memory_weighed = true;
    const std::size_t needed = m_first_heap + std::size_t{4} * m_canvas.width() * m_canvas.height();
    if (emscripten_get_heap_size() >= needed + kMemoryToGiveBack) rays_page_hand_over();
}

void WebPlatform::schedule(LoopClock::time_point next) {
    m_next = next;
    if (next == LoopClock::time_point::max() || held()) {
        clear_timer();
        return;
    }
    if (m_visible) {
        // While the page can be seen the turns come with the frames, which
        // the browser gives at the display's rate. It may stop them while
        // the page still counts as visible (an iframe scrolled out of
        // view): a timer then turns the loop, as for a hidden page, so that
        // no frame brings more than about a second of ticks.
        want_frame();
        if (!m_timer) set_timer(std::max(next, m_last_turn + kFramesStopped));
        return;
    }
    clear_timer();
    set_timer(next);
}

void WebPlatform::set_timer(LoopClock::time_point at) {
    const double ms = std::chrono::duration<double, std::milli>(at - now()).count();
    m_timer = emscripten_set_timeout(timer_fired, std::max(0.0, ms), this);
}

void WebPlatform::clear_timer() {
    if (m_timer) emscripten_clear_timeout(m_timer);
    m_timer = 0;
}

void WebPlatform::want_frame() {
    if (m_visible && !m_frame && !m_ended) m_frame = emscripten_request_animation_frame(frame_came, this);
}

EM_BOOL WebPlatform::frame_came(double time, void* self) {
    auto& p = *static_cast<WebPlatform*>(self);
    p.m_frame = 0;
    // The frame's time, on performance.now()'s clock as now() is: when the
    // browser began the frame, which may be before a turn that an event
    // brought in the meantime.
    const LoopClock::time_point at = std::max(
        p.m_last_turn,
        LoopClock::time_point{std::chrono::duration_cast<LoopClock::duration>(std::chrono::duration<double, std::milli>(time))});
    p.guarded([&p, at] {
        // A move to a screen of another pixel ratio need not resize the
        // viewport, and no event says so: the ratio is read each frame.
        if (p.m_canvas.ratio_moved()) p.follow_page();
        if (!p.held()) {
            if (at >= p.m_next) p.turn(at, Wake::kFrame);
            else p.want_frame();
        }
        if (!p.m_ended) p.m_presenter.show(p.m_canvas.picture(), p.m_canvas.width(), p.m_canvas.height());
    });
    return false;
}

void WebPlatform::timer_fired(void* self) {
    auto& p = *static_cast<WebPlatform*>(self);
    p.m_timer = 0;
    p.guarded([&p] {
        const LoopClock::time_point at = p.now();
        // Visible, the timer only stands in for frames that stopped.
        if (p.m_visible && at < p.m_last_turn + kFramesStopped) p.schedule(p.m_next);
        else p.turn(at, Wake::kClock);
    });
}

// A press of the form's `button` at CSS pixels in the canvas.
void WebPlatform::press(int button, int shift, double css_x, double css_y) {
    const int x = static_cast<int>(std::floor(css_x * m_canvas.ratio()));
    const int y = static_cast<int>(std::floor(css_y * m_canvas.ratio()));
    guarded([&] {
        m_loop->mouse_down(static_cast<std::int16_t>(button), static_cast<std::int16_t>(shift), x, y);
        turn(now(), Wake::kInput);
    });
}

EM_BOOL WebPlatform::mouse_pressed(int /*type*/, const EmscriptenMouseEvent* event, void* self) {
    // The DOM's 0 left, 1 middle, 2 right; back and forward are not ours.
    constexpr int kButtons[] = {1, 4, 2};
    if (event->button > 2) return false;
    const int shift = (event->shiftKey ? 1 : 0) | (event->ctrlKey ? 2 : 0) | (event->altKey ? 4 : 0);
    static_cast<WebPlatform*>(self)->press(kButtons[event->button], shift, event->targetX, event->targetY);
    return true;
}

// A touch held still, the menu key or Shift+F10: the right button.
void WebPlatform::right_press(void* self, double x, double y) { static_cast<WebPlatform*>(self)->press(2, 0, x, y); }

// The person started the animation held on its first picture: the ticks
// go on from now, as after a freeze, without those of the wait.
void WebPlatform::started(void* self) {
    auto& p = *static_cast<WebPlatform*>(self);
    if (!p.m_awaits_start) return;
    p.m_awaits_start = false;
    p.guarded([&p] { p.turn(p.now(), Wake::kResumed); });
}

EM_BOOL WebPlatform::visibility_changed(int /*type*/, const EmscriptenVisibilityChangeEvent* event, void* self) {
    auto& p = *static_cast<WebPlatform*>(self);
    p.m_visible = !event->hidden;
    // The canvas kept its pixels, but not the rays drawn while hidden.
    if (p.m_visible) p.m_presenter.damage_all();
    p.guarded([&p] { p.turn(p.now(), Wake::kInput); });
    return false;
}

EM_BOOL WebPlatform::resized(int /*type*/, const EmscriptenUiEvent* /*event*/, void* self) {
    auto& p = *static_cast<WebPlatform*>(self);
    p.guarded([&p] {
        p.follow_page();
        // Held, no frame turns the loop: this turn draws the rays again at
        // a new resolution and presents the picture.
        if (p.held()) p.turn(p.m_last_turn, Wake::kInput);
        p.want_frame();
    });
    return false;
}

void WebPlatform::stop() {
    if (m_frame) emscripten_cancel_animation_frame(m_frame);
    m_frame = 0;
    clear_timer();
    emscripten_set_visibilitychange_callback(nullptr, false, nullptr);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, false, nullptr);
    emscripten_set_mousedown_callback(kCanvas, nullptr, false, nullptr);
    rays_page_unwatch();
}

void WebPlatform::end(std::optional<std::string_view> error) {
    m_ended = true;
    stop();
    if (error) show_run_time_error(*error);
    else rays_page_ended(nullptr);
}

} // namespace

WindowTarget page_target() {
    return {.kind = rays_page_background() ? WindowTarget::Kind::kRootWindow : WindowTarget::Kind::kOwnWindow};
}

std::unique_ptr<Platform> open_web_platform() { return std::make_unique<WebPlatform>(); }

std::vector<std::byte> page_carried() {
    std::vector<std::byte> bytes(static_cast<std::size_t>(rays_page_carried_size()));
    if (!bytes.empty()) rays_page_carried_copy(bytes.data());
    return bytes;
}

void show_run_time_error(std::string_view error) {
    const std::string text(error);
    std::fputs(run_time_error_line(text).c_str(), stderr);
    rays_page_ended(text.c_str());
}

} // namespace runtime
