// What a compositor says, bounded as it arrives: a size, a scale or a
// refresh rate beyond any real display would otherwise overflow the
// arithmetic that turns it into pixels, or wake the loop without pause.
// Each bound is far past what a display has, so a real one never meets it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace runtime {

// Fractional scales come in 120ths.
constexpr int kScaleUnit = 120;

// A surface's side, in surface coordinates.
constexpr int kMaxSurfaceSide = 1 << 15;
// An output's integer scale, and a preferred fractional one (120ths): from
// a quarter to sixteen.
constexpr int kMaxScale = 16;
constexpr int kMinScale120 = kScaleUnit / 4;
constexpr int kMaxScale120 = kMaxScale * kScaleUnit;
// A side in pixels: the largest surface at the largest scale.
constexpr int kMaxPixelSide = kMaxSurfaceSide * kMaxScale;
// A refresh rate, in mHz: a thousand frames a second.
constexpr int kMaxRefreshMhz = 1'000'000;

static_assert(std::uint64_t{kMaxPixelSide} * kMaxPixelSide * 4 <= std::numeric_limits<std::size_t>::max(),
              "the bytes of a picture of the largest sides are counted without wrapping");
static_assert(std::int64_t{kMaxSurfaceSide} * kMaxScale120 <= std::numeric_limits<int>::max(),
              "a side times a scale in 120ths fits an int");

inline int clamped_side(std::int64_t side) {
    return static_cast<int>(std::clamp<std::int64_t>(side, 0, kMaxSurfaceSide));
}
inline int clamped_pixel_side(std::int64_t side) {
    return static_cast<int>(std::clamp<std::int64_t>(side, 0, kMaxPixelSide));
}
inline int clamped_scale(std::int32_t factor) { return std::clamp(factor, 1, kMaxScale); }
inline int clamped_scale120(std::uint32_t scale) {
    return static_cast<int>(std::clamp<std::uint32_t>(scale, kMinScale120, kMaxScale120));
}
// Zero, the compositor's word for a rate it does not know, stays zero.
inline int clamped_refresh_mhz(std::int32_t refresh) { return std::clamp(refresh, 0, kMaxRefreshMhz); }

// `length` in surface coordinates as pixels at `scale120`, rounded, never
// past the largest side (nor below zero).
inline int surface_to_pixels(double length, int scale120) {
    const double pixels = length * scale120 / kScaleUnit + 0.5;
    return static_cast<int>(std::clamp(pixels, 0.0, static_cast<double>(kMaxPixelSide)));
}

} // namespace runtime
