#include "window/win32/compositor_frames.h"

#include "window/win32/newer_functions.h"

namespace runtime {
namespace {

constexpr auto kAskEvery = std::chrono::seconds(1);
// From the wake to a picture composed: the ticks' drawing, the copy to the
// window, the compositor's own start after the vblank.
constexpr auto kPictureLead = std::chrono::milliseconds(2);
// The compositor's frames stand for the display's when their periods agree
// to this much: a display of 59.94 Hz says 59.
constexpr double kSameRate = 0.02;

} // namespace

LoopClock::time_point from_performance_counter(std::int64_t count, std::int64_t frequency) {
    constexpr std::int64_t kNanoseconds = 1'000'000'000;
    // In two parts, as the counter's own conversion does: a day of counts
    // times a billion overflows.
    const std::int64_t ns = count / frequency * kNanoseconds + count % frequency * kNanoseconds / frequency;
    return LoopClock::time_point(std::chrono::duration_cast<LoopClock::duration>(std::chrono::nanoseconds(ns)));
}

DisplayFrames CompositorFrames::frames(std::chrono::nanoseconds interval, LoopClock::time_point now) {
    const auto timing_info = NewerFunctions::get().dwm_get_composition_timing_info;
    if (!timing_info) return {interval};
    if (m_asked_at == LoopClock::time_point{} || now - m_asked_at >= kAskEvery) {
        m_asked_at = now;
        m_vblank = {};
        DWM_TIMING_INFO timing{};
        timing.cbSize = sizeof(timing);
        LARGE_INTEGER frequency;
        // Refused where composition is off (Windows 7 without Aero). On
        // Windows 8.1 and later the desktop's timing is asked with no window.
        if (SUCCEEDED(timing_info(nullptr, &timing)) && timing.qpcRefreshPeriod > 0 &&
            QueryPerformanceFrequency(&frequency)) {
            const auto counts = static_cast<std::int64_t>(timing.qpcRefreshPeriod);
            m_period = from_performance_counter(counts, frequency.QuadPart).time_since_epoch();
            m_vblank = from_performance_counter(static_cast<std::int64_t>(timing.qpcVBlank), frequency.QuadPart);
        }
    }
    if (m_vblank == LoopClock::time_point{}) return {interval};
    const double apart = std::chrono::duration<double>(m_period - interval) / interval;
    if (apart > kSameRate || apart < -kSameRate) return {interval};
    return {m_period, m_vblank - kPictureLead};
}

} // namespace runtime
