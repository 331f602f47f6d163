#include "window/web/canvas_presenter.h"

#include "window/web/page_library.h"

namespace runtime {

void CanvasPresenter::add(const Damage& damage) {
    if (m_all) return;
    // Many turns without a frame (a page that is slow to paint) would pile
    // up rectangles: past the bound the picture goes whole.
    if (m_rects.size() + damage.size() > kMaxWaitingRects) {
        damage_all();
        return;
    }
    m_rects.insert(m_rects.end(), damage.begin(), damage.end());
}

void CanvasPresenter::show(const Picture& picture, int canvas_w, int canvas_h) {
    if (!waiting() || !picture.pixels) return;
    m_flat.clear();
    const int w = canvas_w < picture.width ? canvas_w : picture.width;
    const int h = canvas_h < picture.height ? canvas_h : picture.height;
    const auto put = [this, w, h](const PixelRect& r) {
        const PixelRect in = clipped(r, w, h);
        if (!in.empty()) m_flat.insert(m_flat.end(), {in.x, in.y, in.w, in.h});
    };
    if (m_all) put({0, 0, w, h});
    else
        for (const PixelRect& r : m_rects) put(r);
    m_all = false;
    m_rects.clear();
    if (m_flat.empty()) return;
    rays_page_present(picture.pixels, picture.stride / 4, picture.height, m_flat.data(),
                      static_cast<int>(m_flat.size() / 4));
}

} // namespace runtime
