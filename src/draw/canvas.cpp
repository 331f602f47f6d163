/*
 * Keeps a drawing surface over pixel memory it does not own, with a pen width, fill settings, a
 * current point and a record of the lines accepted since the last clear. draw_line checks its
 * flags, colour and twip coordinates, moves the current point, records the line and, when pixels
 * are attached, strokes it: convert to pixels, clip, rasterise, add damage. set_dpi changes the
 * scale and replays the record onto a wiped surface. drawing() copies this state out, and
 * take_up() rebuilds it through the same checks.
 */
#include "draw/canvas.h"

#include "form/form_runtime.h"
#include "draw/line_clip.h"
#include "draw/picture.h"
#include "draw/thick_line.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace runtime {
namespace {

bool valid_coordinate(double v) {
    return std::isfinite(v) && std::fabs(v) <= kMaxCoordinateTwips;
}

} // namespace

// For example, with 1440 twips an inch, 96 dpi gives 15 twips per pixel.
Canvas::Canvas(double dpi) : m_twips_per_pixel(kTwipsPerInch / dpi) {}

Status Canvas::attach(std::uint32_t* pixels, int width, int height, int stride, PixelOrder order) {
    // Reset before any check, so both a null pointer and a refused buffer leave the canvas
    // detached; the line record is kept.
    m_picture = {};
    m_damage.clear();
    if (!pixels) return Status::ok();
    // The stride test is done in 64 bits so that width * 4 cannot overflow int.
    if (width <= 0 || height <= 0 || stride < std::int64_t{width} * 4 || stride % 4 != 0)
        return Status::failure("bad pixel buffer");
    m_picture = {pixels, width, height, stride, order};
    return Status::ok();
}

Status Canvas::set_pen_width(int pixels) {
    if (pixels < 1 || pixels > kMaxPenWidth) return Status::failure("pen width out of range");
    m_pen_width = pixels;
    return Status::ok();
}

Status Canvas::set_fill_style(int style) {
    if (style < kFillSolid || style > kFillLast) return Status::failure("unknown fill style");
    m_fill_style = style;
    return Status::ok();
}

Status Canvas::set_fill_colour(Colour colour) {
    if (!is_colour(colour)) return Status::failure("invalid colour");
    m_fill_colour = colour;
    return Status::ok();
}

void Canvas::set_dpi(double dpi) {
    const double twips_per_pixel = kTwipsPerInch / dpi;
    // An unchanged scale returns at once, so repeating a resolution costs no redraw.
    if (twips_per_pixel == m_twips_per_pixel) return;
    m_twips_per_pixel = twips_per_pixel;
    // Detached, only the scale changes; the record waits for pixels.
    if (!m_picture.pixels) return;
    wipe();
    m_record.for_each([this](const RecordedLine& line) { stroke(line); });
    // The lines' own damage, within the whole picture's.
    m_damage.clear();
    m_damage.add({0, 0, m_picture.width, m_picture.height});
}

Status Canvas::clear() {
    // Also runs when detached: the current point goes back to the origin and the record empties.
    m_current_x = m_current_y = 0;
    m_record.clear();
    if (m_picture.pixels) wipe();
    return Status::ok();
}

Canvas::Drawing Canvas::drawing() const {
    Drawing drawing{m_pen_width, m_fill_style, m_fill_colour, m_current_x, m_current_y, {}};
    drawing.lines.reserve(m_record.size());
    m_record.for_each([&drawing](const RecordedLine& line) { drawing.lines.push_back(line); });
    return drawing;
}

Status Canvas::take_up(const Drawing& drawing) {
    (void)clear();
    // A drawing with more lines than the record keeps is refused before any line is drawn.
    Status status = drawing.lines.size() <= LineRecord::kMaxLines ? Status::ok()
                                                                  : Status::failure("more lines than a canvas keeps");
    // Through the operations that drew the lines, which refuse what they
    // would not have drawn.
    for (std::size_t i = 0; i < drawing.lines.size() && !status.failed(); ++i) {
        const RecordedLine& line = drawing.lines[i];
        // Each line's own pen width is set first, so it is recorded and stroked as it was.
        status = set_pen_width(line.pen_width);
        if (!status.failed())
            status = draw_line(kLineStartGiven | kLineColourGiven, line.x1, line.y1, line.x2, line.y2, line.colour);
    }
    if (!status.failed()) status = set_pen_width(drawing.pen_width);
    if (!status.failed()) status = set_fill_style(drawing.fill_style);
    if (!status.failed()) status = set_fill_colour(drawing.fill_colour);
    if (!status.failed() && !(valid_coordinate(drawing.current_x) && valid_coordinate(drawing.current_y)))
        status = Status::failure("coordinate out of range");
    // On any failure the record and pixels are cleared again, so no half-restored picture stays.
    if (status.failed()) {
        (void)clear();
        return status;
    }
    m_current_x = drawing.current_x;
    m_current_y = drawing.current_y;
    return Status::ok();
}

void Canvas::wipe() {
    for (int y = 0; y < m_picture.height; ++y) {
        std::uint32_t* first = m_picture.row(y);
        // The background is put in the picture's byte order, with the kOpaque bits set.
        std::fill(first, first + m_picture.width, in_order(kBackground, m_picture.order) | kOpaque);
    }
    m_damage.clear();
    m_damage.add({0, 0, m_picture.width, m_picture.height});
}

Status Canvas::draw_line(int flags, float x1, float y1, float x2, float y2, Colour colour) {
    if (flags & ~(kLineStartGiven | kLineColourGiven)) return Status::failure("unknown line flags");
    // Without the colour flag the line is drawn in colour 0.
    if (!(flags & kLineColourGiven)) colour = 0;
    if (!is_colour(colour)) return Status::failure("invalid colour");
    if (!(flags & kLineStartGiven)) {
        x1 = static_cast<float>(m_current_x);
        y1 = static_cast<float>(m_current_y);
    }
    if (!valid_coordinate(x1) || !valid_coordinate(y1) || !valid_coordinate(x2) ||
        !valid_coordinate(y2))
        return Status::failure("coordinate out of range");
    // The current point moves only after every check has passed.
    m_current_x = x2;
    m_current_y = y2;
    // Kept whether or not it lands on the picture: at another resolution
    // it may.
    const RecordedLine line{x1, y1, x2, y2, colour, m_pen_width};
    m_record.add(line);
    if (m_picture.pixels) stroke(line);
    return Status::ok();
}

void Canvas::stroke(const RecordedLine& line) {
    // A twip coordinate names the pixel it falls in; pixel n covers
    // [n, n + 1), so its centre is at n + 0.5.
    const double k = 1.0 / m_twips_per_pixel;
    // At 15 twips per pixel, x = 30 gives 2.5, the centre of pixel 2.
    Segment s{line.x1 * k + 0.5, line.y1 * k + 0.5, line.x2 * k + 0.5, line.y2 * k + 0.5};
    // Keep the round caps of a clipped end outside the surface.
    const double margin = line.pen_width / 2.0 + 2.0;
    if (!clip_segment(s, -margin, -margin, m_picture.width + margin, m_picture.height + margin)) return;

    // Lines are the animation's hot path: drawn by a rasteriser made for
    // them, which touches each covered pixel once and nothing else.
    draw_thick_line(m_picture, s.x0, s.y0, s.x1, s.y1, line.pen_width, line.colour, m_damage);
}

} // namespace runtime
