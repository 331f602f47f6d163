// The picture onto the page's canvas: the damage of every turn since the
// last animation frame is gathered, and copied in the frame, once.
//
// The picture's pixels are 0xAARRGGBB words, bytes blue, green, red, alpha
// in memory; the canvas takes red, green, blue, alpha. Each rectangle is
// converted into a copy of the picture's size, then copied from there;
// clipped to the canvas, as the picture may be larger.
#pragma once

#include "draw/damage.h"
#include "draw/picture.h"

#include <cstdint>
#include <vector>

namespace runtime {

class CanvasPresenter {
public:
    // The canvas was resized, which blanks it, or came into view: all of
    // the picture goes with the next frame.
    void damage_all() {
        m_all = true;
        m_rects.clear();
    }
    void add(const Damage& damage);
    [[nodiscard]] bool waiting() const { return m_all || !m_rects.empty(); }

    // In an animation frame: what waits goes to the canvas, which is
    // canvas_w x canvas_h pixels.
    void show(const Picture& picture, int canvas_w, int canvas_h);

private:
    std::vector<PixelRect> m_rects;
    bool m_all = true;
    std::vector<std::uint32_t> m_rgba; // the picture in the canvas's byte order
    std::vector<int> m_flat; // x, y, w, h of each rectangle, as the page reads them
};

} // namespace runtime
