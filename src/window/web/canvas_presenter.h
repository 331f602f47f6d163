// The picture onto the page's canvas: the damage of every turn since the
// last animation frame is gathered, and copied in the frame, once.
//
// The picture is drawn in the canvas's own byte order (red, green, blue,
// alpha), so its rectangles go to the canvas as they are: clipped to it, as
// the picture may be larger. (Converting them from 0xXXRRGGBB words on the
// way cost a third of the wasm's time a frame, mostly in cache misses on
// the copy.)
#pragma once

#include "draw/damage.h"
#include "draw/picture.h"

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
    std::vector<int> m_flat; // x, y, w, h of each rectangle, as the page reads them
};

} // namespace runtime
