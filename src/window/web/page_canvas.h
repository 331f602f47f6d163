// The page's canvas at its box's size in device pixels, and the kept
// picture behind it: at the largest size the page has had, never larger
// than the screen, drawn in the canvas's byte order (red first in memory).
//
// Where the browser cannot hold a canvas that large (past its largest side
// or area, which differ between browsers) or the memory runs short, the
// canvas is drawn at the largest resolution that fits and stretched to
// fill its box, and the console says why, once.
#pragma once

#include "draw/picture.h"

#include <cstdint>
#include <vector>

namespace runtime {

class PageCanvas {
public:
    // What follow() found.
    struct Change {
        bool canvas_resized = false; // and so blank: all of it must be shown again
        bool picture_changed = false; // replaced, or at another resolution
    };

    // Sizes the canvas and the picture for the page as it is now.
    Change follow();
    // Whether devicePixelRatio differs from what follow() last read: a move
    // to a screen of another ratio need not resize the viewport.
    [[nodiscard]] bool ratio_moved() const;

    // Canvas pixels to one CSS pixel, within the resolutions the canvas
    // takes and the size the browser holds.
    [[nodiscard]] double ratio() const { return m_ratio; }
    [[nodiscard]] const Picture& picture() const { return m_picture; }
    [[nodiscard]] int width() const { return m_width; }
    [[nodiscard]] int height() const { return m_height; }

private:
    bool size_canvas(int width, int height);
    // The largest fraction of width x height, at most 1, that the browser
    // holds as a canvas; the canvas is left at that size.
    double largest_held(int width, int height);
    // Grows the kept picture to hold a canvas of width x height; false when
    // there is no memory for it.
    bool keep_picture(int width, int height);
    // Says once in the console that the canvas is smaller than its box.
    void note_reduced(int box_w, int box_h);

    double m_device_ratio = 0; // devicePixelRatio as last read
    double m_box_ratio = 0;    // the ratio the box was sized at
    int m_box_w = 0, m_box_h = 0; // the canvas's box, device pixels
    double m_ratio = 1;
    int m_width = 0, m_height = 0; // the canvas's
    bool m_noted = false;
    std::vector<std::uint32_t> m_pixels;
    Picture m_picture;
};

} // namespace runtime
