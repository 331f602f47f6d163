// The page's canvas at the viewport's size in device pixels, and the kept
// picture behind it: at the largest size the page has had, never larger
// than the screen, drawn in the canvas's byte order (red first in memory).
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

    // Device pixels to one CSS pixel, within the resolutions the canvas takes.
    [[nodiscard]] double ratio() const { return m_ratio; }
    [[nodiscard]] const Picture& picture() const { return m_picture; }
    [[nodiscard]] int width() const { return m_width; }
    [[nodiscard]] int height() const { return m_height; }

private:
    double m_device_ratio = 0; // devicePixelRatio as last read
    double m_ratio = 1;
    int m_width = 0, m_height = 0; // the canvas's
    std::vector<std::uint32_t> m_pixels;
    Picture m_picture;
};

} // namespace runtime
