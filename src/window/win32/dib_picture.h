// The window's kept picture on Windows: a top-down 32-bit DIB section, whose
// pixels are the canvas's 0xXXRRGGBB as they are, selected into a memory
// device context so that GDI copies from it straight to the window.
//
// It is kept at the largest size the window has had, bounded by the virtual
// screen, so that a window that shrinks and grows again keeps its rays.
#pragma once

#include "draw/damage.h"
#include "draw/picture.h"

#include <windows.h>

namespace runtime {

class DibPicture {
public:
    DibPicture();
    ~DibPicture();
    DibPicture(const DibPicture&) = delete;
    DibPicture& operator=(const DibPicture&) = delete;

    [[nodiscard]] const Picture& picture() const { return m_picture; }

    // For a client area of `width` x `height` on a virtual screen of
    // `bound_width` x `bound_height`: grows the picture as the window
    // needs, carrying what was drawn over and filling the rest with the
    // background. True when the picture was replaced.
    bool fit(int width, int height, int bound_width, int bound_height);

    // Copies the pixels of `rect` to the same place in `dc`.
    void copy_to(HDC dc, const PixelRect& rect) const;

private:
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_first_bitmap = nullptr; // the memory DC's own, put back before it goes
    Picture m_picture;
};

} // namespace runtime
