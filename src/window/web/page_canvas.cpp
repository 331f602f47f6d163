#include "window/web/page_canvas.h"

#include "form/colour.h"
#include "form/units.h"
#include "window/web/page_library.h"

#include <emscripten/html5.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace runtime {
namespace {

constexpr const char* kCanvas = "#canvas";
// The picture is drawn red first in memory, as the canvas takes it.
static_assert(std::endian::native == std::endian::little, "WebAssembly is little-endian");
// The most pixels a picture may have: 1 GB, half the memory a page's
// WebAssembly may have, as a new size holds the old picture and the new at
// once. It is also Chromium's largest canvas (16384 x 16384), and more than
// a screen has.
constexpr long long kMostPixels = 1LL << 28;
// Each try with less memory draws at this much of the last resolution.
constexpr double kMemoryStep = 0.85;

int scaled(int extent, double scale) { return std::max(1, static_cast<int>(std::floor(extent * scale))); }

} // namespace

bool PageCanvas::ratio_moved() const { return emscripten_get_device_pixel_ratio() != m_device_ratio; }

bool PageCanvas::size_canvas(int width, int height) {
    m_width = width;
    m_height = height;
    return static_cast<long long>(width) * height <= kMostPixels && rays_page_size_canvas(width, height);
}

double PageCanvas::largest_held(int width, int height) {
    if (size_canvas(width, height)) return 1;
    // The browser tells no limit: its largest canvas is searched for, to
    // within half a percent of the box's side. Each try allocates a canvas.
    double held = 0;
    double refused = std::min(1.0, std::sqrt(static_cast<double>(kMostPixels) / width / height) + 0.001);
    while (refused - held > 0.005) {
        const double scale = (held + refused) / 2;
        (size_canvas(scaled(width, scale), scaled(height, scale)) ? held : refused) = scale;
    }
    size_canvas(scaled(width, held), scaled(height, held));
    return held;
}

bool PageCanvas::keep_picture(int width, int height) {
    const int kept_w = kept_extent(m_picture.width, width, rays_page_screen_width());
    const int kept_h = kept_extent(m_picture.height, height, rays_page_screen_height());
    if (kept_w == m_picture.width && kept_h == m_picture.height) return true;
    std::vector<std::uint32_t> pixels;
    try {
        pixels.resize(static_cast<std::size_t>(kept_w) * kept_h);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    const Picture grown{pixels.data(), kept_w, kept_h, kept_w * 4, PixelOrder::kRgbaBytes};
    carry_picture(m_picture, grown, in_order(kBackground, grown.order) | kOpaque);
    m_pixels.swap(pixels);
    m_picture = grown;
    return true;
}

void PageCanvas::note_reduced(int box_w, int box_h) {
    if (m_noted) return;
    m_noted = true;
    char line[256];
    std::snprintf(line, sizeof line,
                  "rays: drawn at %dx%d and stretched to fill its %dx%d device pixels, the most that this "
                  "browser's canvas and the page's memory hold",
                  m_width, m_height, box_w, box_h);
    rays_page_note(line);
}

PageCanvas::Change PageCanvas::follow() {
    Change change;
    m_device_ratio = emscripten_get_device_pixel_ratio();
    const double ratio = std::clamp(m_device_ratio, kMinDpi / kDefaultDpi, kMaxDpi / kDefaultDpi);
    double css_w = 0, css_h = 0;
    emscripten_get_element_css_size(kCanvas, &css_w, &css_h);
    int w = std::max(1, static_cast<int>(std::lround(css_w * ratio)));
    int h = std::max(1, static_cast<int>(std::lround(css_h * ratio)));
    // The box as the browser lays it out, where it says and is of this
    // size: at a fractional ratio the rounded product can be a pixel more,
    // and the canvas's other edge would show in the last row.
    const int box_w = rays_page_box_width(), box_h = rays_page_box_height();
    if (ratio == m_device_ratio && box_w > 0 && std::abs(box_w - w) <= 1 && std::abs(box_h - h) <= 1) {
        w = box_w;
        h = box_h;
    }
    if (w == m_box_w && h == m_box_h && ratio == m_box_ratio && m_picture.pixels) return change;
    m_box_w = w;
    m_box_h = h;
    m_box_ratio = ratio;

    const std::uint32_t* kept = m_picture.pixels;
    double scale = largest_held(w, h);
    while (!keep_picture(m_width, m_height)) {
        scale *= kMemoryStep;
        largest_held(scaled(w, scale), scaled(h, scale));
    }
    if (m_width != w || m_height != h) note_reduced(w, h);
    change.canvas_resized = true;
    // Canvas pixels to a CSS pixel, as the stretched canvas has them.
    const double held_ratio = m_width == w ? ratio : ratio * m_width / w;
    change.picture_changed = held_ratio != m_ratio || m_picture.pixels != kept;
    m_ratio = held_ratio;
    return change;
}

} // namespace runtime
