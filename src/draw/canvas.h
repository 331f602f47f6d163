// The drawing surface of a form: pen, fill and lines in twips, on 32-bit
// pixels (0xXXRRGGBB, as cairo's RGB24, X11's 24-bit TrueColor and Wayland's
// XRGB8888 lay them out, or the bytes red, green, blue, alpha of a web
// page's canvas: picture.h).
//
// The canvas draws into pixel memory it does not own: a window's surface, or
// an image. It keeps its drawing state when given new pixels, records which
// pixels each operation changed, and keeps the lines drawn since the last
// clear (line_record.h), to draw them again at a new resolution.
#pragma once

#include "form/colour.h"
#include "draw/damage.h"
#include "draw/line_record.h"
#include "draw/picture.h"
#include "form/status.h"
#include "form/units.h"

#include <cstdint>
#include <vector>

namespace runtime {

// A single holds every whole number up to 2^24 exactly; farther coordinates
// are not a drawing anyone meant, and would overflow the rasteriser.
inline constexpr double kMaxCoordinateTwips = 16777216.0;
inline constexpr int kMaxPenWidth = 1000;

class Canvas {
public:
    explicit Canvas(double dpi = kDefaultDpi);

    // Draws on `pixels` from now on. The memory must outlive the canvas or
    // the next attach(); stride is in bytes. Null pixels detach.
    Status attach(std::uint32_t* pixels, int width, int height, int stride, PixelOrder order = PixelOrder::kXrgb);

    // At a resolution other than the one in use, the lines drawn since the
    // last clear are drawn again at their new size on a wiped picture: the
    // one attached now, so attach a new picture first. The whole picture
    // is then damaged.
    void set_dpi(double dpi);
    [[nodiscard]] double twips_per_pixel() const { return m_twips_per_pixel; }

    Status set_pen_width(int pixels);
    Status set_fill_style(int style);
    Status set_fill_colour(Colour colour);
    Status clear();
    Status draw_line(int flags, float x1, float y1, float x2, float y2, Colour colour);

    [[nodiscard]] int width() const { return m_picture.width; }
    [[nodiscard]] int height() const { return m_picture.height; }
    [[nodiscard]] int pen_width() const { return m_pen_width; }
    [[nodiscard]] int fill_style() const { return m_fill_style; }
    [[nodiscard]] Colour fill_colour() const { return m_fill_colour; }

    // What the canvas has drawn since its last clear, and its pen: all
    // another canvas needs to show the same picture and go on alike (a new
    // instance of the program taking over from this one).
    struct Drawing {
        int pen_width = 1;
        int fill_style = 1;
        Colour fill_colour = 0;
        double current_x = 0, current_y = 0;
        std::vector<RecordedLine> lines; // the oldest first
    };
    [[nodiscard]] Drawing drawing() const;
    // Clears the canvas and takes `drawing` up: its lines are drawn on the
    // picture attached, and its pen is the canvas's. A drawing that no
    // canvas could have made fails, as the operation that would have.
    Status take_up(const Drawing& drawing);

    // Pixels changed since the last take_damage().
    [[nodiscard]] const Damage& damage() const { return m_damage; }
    void take_damage() { m_damage.clear(); }

private:
    void wipe();
    void stroke(const RecordedLine& line);

    double m_twips_per_pixel;
    int m_pen_width = 1;
    int m_fill_style = 1;
    Colour m_fill_colour = 0;
    double m_current_x = 0, m_current_y = 0; // twips, where the last line ended

    Picture m_picture; // no pixels while detached
    Damage m_damage;
    LineRecord m_record;
};

} // namespace runtime
