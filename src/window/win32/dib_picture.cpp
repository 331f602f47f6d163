/*
 * Keeps the window's picture in a 32-bit top-down DIB section, selected into a memory device
 * context that the constructor makes or throws for. fit() replaces the section only when the kept
 * size changes, carrying the drawn pixels over, and copy_to() blits clipped rectangles from that
 * context.
 */
#include "window/win32/dib_picture.h"

#include "form/colour.h"
#include "form/status.h"

namespace runtime {

DibPicture::DibPicture() {
    m_dc = CreateCompatibleDC(nullptr);
    if (!m_dc) throw RuntimeError("window picture", "cannot create a memory device context");
}

DibPicture::~DibPicture() {
    // The context's own bitmap goes back in first, so that m_bitmap is no longer selected when it
    // is deleted.
    if (m_first_bitmap) SelectObject(m_dc, m_first_bitmap);
    if (m_bitmap) DeleteObject(m_bitmap);
    DeleteDC(m_dc);
}

bool DibPicture::fit(int width, int height, int bound_width, int bound_height) {
    const int w = kept_extent(m_picture.width, width, bound_width);
    const int h = kept_extent(m_picture.height, height, bound_height);
    // An unchanged or empty size keeps the current section and returns false.
    if ((w == m_picture.width && h == m_picture.height) || w <= 0 || h <= 0) return false;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h; // negative: the first row is the top one
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) throw RuntimeError("window picture", "cannot create a DIB section");

    // 32-bit rows need no padding: the stride is the width.
    const Picture next{static_cast<std::uint32_t*>(bits), w, h, w * 4};
    // GDI may still be reading the old pixels for a copy it has batched.
    GdiFlush();
    carry_picture(m_picture, next, kBackground | kOpaque);
    // The first SelectObject returns the context's own bitmap, kept for the destructor; the old
    // section is selected out before it is deleted.
    const HGDIOBJ previous = SelectObject(m_dc, bitmap);
    if (!m_first_bitmap) m_first_bitmap = previous;
    if (m_bitmap) DeleteObject(m_bitmap);
    m_bitmap = bitmap;
    m_picture = next;
    return true;
}

void DibPicture::copy_to(HDC dc, const PixelRect& rect) const {
    // A rectangle past the picture is cut to it, and one wholly outside copies nothing.
    const PixelRect r = clipped(rect, m_picture.width, m_picture.height);
    if (r.empty()) return;
    BitBlt(dc, r.x, r.y, r.w, r.h, m_dc, r.x, r.y, SRCCOPY);
}

} // namespace runtime
