#include "window/web/page_canvas.h"

#include "form/colour.h"
#include "form/units.h"
#include "window/web/page_library.h"

#include <emscripten/html5.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>

namespace runtime {
namespace {

constexpr const char* kCanvas = "#canvas";
// The picture is drawn red first in memory, as the canvas takes it.
static_assert(std::endian::native == std::endian::little, "WebAssembly is little-endian");

} // namespace

bool PageCanvas::ratio_moved() const { return emscripten_get_device_pixel_ratio() != m_device_ratio; }

PageCanvas::Change PageCanvas::follow() {
    Change change;
    m_device_ratio = emscripten_get_device_pixel_ratio();
    const double ratio = std::clamp(m_device_ratio, kMinDpi / kDefaultDpi, kMaxDpi / kDefaultDpi);
    double css_w = 0, css_h = 0;
    emscripten_get_element_css_size(kCanvas, &css_w, &css_h);
    const int w = std::max(1, static_cast<int>(std::lround(css_w * ratio)));
    const int h = std::max(1, static_cast<int>(std::lround(css_h * ratio)));
    if (w != m_width || h != m_height) {
        emscripten_set_canvas_element_size(kCanvas, w, h);
        m_width = w;
        m_height = h;
        change.canvas_resized = true;
    }
    change.picture_changed = ratio != m_ratio || !m_picture.pixels;
    m_ratio = ratio;

    const int kept_w = kept_extent(m_picture.width, w, rays_page_screen_width());
    const int kept_h = kept_extent(m_picture.height, h, rays_page_screen_height());
    if (kept_w != m_picture.width || kept_h != m_picture.height) {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kept_w) * kept_h);
        const Picture grown{pixels.data(), kept_w, kept_h, kept_w * 4, PixelOrder::kRgbaBytes};
        carry_picture(m_picture, grown, in_order(kBackground, grown.order) | kOpaque);
        m_pixels.swap(pixels);
        m_picture = grown;
        change.picture_changed = true;
    }
    return change;
}

} // namespace runtime
