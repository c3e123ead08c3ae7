// Ovals. The outline plots the eighth of a midpoint circle eight times
// around the centre; a filled circle draws the same circle's rows as lines;
// a filled obround is a thick line with round ends.
#include "oval.h"

#include "../driver.h"
#include "clip.h"
#include "thick_line.h"

namespace vuv::lines {
namespace {

// A point relative to the current position. The sum is made in 32 bits and
// tested against the window first, so a point beyond the 16-bit range is
// dropped instead of wrapping onto the other side of the world.
void plot_relative(driver& d, int32_t dx, int32_t dy) {
    const frame::place& st = d.state.place;
    int32_t x = st.pos_x + dx, y = st.pos_y + dy;
    if (x < st.win_xmin || x > st.win_xmax || y < st.win_ymin || y > st.win_ymax) return;
    frame::plot_world_point(d, s16(dx), s16(dy));
}

// One row of a filled circle, from x1 to x2 at world row y.
void circle_row(driver& d, int32_t x1, int32_t x2, int32_t y) {
    if (y < -32768 || y > 32767) return;   // no window row lies there
    drv_line(d, sat16(x1), static_cast<int16_t>(y), sat16(x2), static_cast<int16_t>(y));
}

void fill_circle(driver& d, int16_t x, int16_t y, int32_t r) {
    lines::shapes_state& s = d.shapes;
    s.circle_a = 0;
    s.circle_b = r;
    s.circle_d = 1 - r;
    for (;;) {
        int32_t a = s.circle_a, b = s.circle_b;
        circle_row(d, x - b, x + b, y + a);
        circle_row(d, x - b, x + b, y - a);
        if (s.circle_d < 0) {
            s.circle_d += 2 * a + 3;
        } else {
            circle_row(d, x - a, x + a, y + b);
            circle_row(d, x - a, x + a, y - b);
            s.circle_d += 2 * (a - b) + 5;
            s.circle_b = --b;
        }
        s.circle_a = ++a;
        if (a < b) continue;
        if (a == b) {
            circle_row(d, x - b, x + b, y + a);
            circle_row(d, x - b, x + b, y - a);
        }
        return;
    }
}

void outline(driver& d, int16_t x, int16_t y) {
    lines::shapes_state& s = d.shapes;
    int32_t r = s.oval_r, e = s.oval_e;
    if (s.oval_shape == oval_lying) {
        drv_line(d, sat16(x - e), sat16(y + r), sat16(x + e), sat16(y + r));
        drv_line(d, sat16(x - e), sat16(y - r), sat16(x + e), sat16(y - r));
    } else if (s.oval_shape == oval_standing) {
        drv_line(d, sat16(x + r), sat16(y - e), sat16(x + r), sat16(y + e));
        drv_line(d, sat16(x - r), sat16(y - e), sat16(x - r), sat16(y + e));
    }
    // The points are plotted around the centre.
    d.state.place.pos_x = x;
    d.state.place.pos_y = y;

    s.circle_a = 0;
    s.circle_b = r;
    s.circle_d = 1 - r;
    plot_octants(d, 0, r);
    for (;;) {
        if (s.circle_d < 0) {
            s.circle_d += 2 * s.circle_a + 3;
        } else {
            s.circle_d += 2 * (s.circle_a - s.circle_b) + 5;
            --s.circle_b;
        }
        ++s.circle_a;
        if (s.circle_a > s.circle_b) return;
        plot_octants(d, s.circle_a, s.circle_b);
        if (s.circle_a == s.circle_b) return;
    }
}

} // namespace

void plot_octants(driver& d, int32_t a, int32_t b) {
    const lines::shapes_state& s = d.shapes;
    int32_t e = s.oval_shape == oval_lying ? s.oval_e : 0;
    int32_t f = s.oval_shape == oval_standing ? s.oval_e : 0;
    plot_relative(d, a + e, b + f);
    plot_relative(d, b + e, a + f);
    plot_relative(d, b + e, -a - f);
    plot_relative(d, -b - e, -a - f);
    plot_relative(d, -b - e, a + f);
    plot_relative(d, a + e, -b - f);
    plot_relative(d, -a - e, -b - f);
    plot_relative(d, -a - e, b + f);
}

void drv_oval(driver& d, int16_t x, int16_t y, int16_t rx, int16_t ry, uint16_t fill) {
    lines::shapes_state& s = d.shapes;
    frame::place& st = d.state.place;
    st.pos_x = x;
    st.pos_y = y;
    // Half-extents count as unsigned throughout, so a negative one is a very
    // large one, in the box test as in the choice of shape.
    int32_t ux = static_cast<uint16_t>(rx), uy = static_cast<uint16_t>(ry);
    if (x - ux > st.win_xmax || x + ux < st.win_xmin || y - uy > st.win_ymax || y + uy < st.win_ymin)
        return;
    if (ux == 0 || uy == 0) return;
    s.oval_shape = ux == uy ? oval_circle : ux > uy ? oval_lying : oval_standing;
    s.oval_r = static_cast<uint16_t>(ux < uy ? ux : uy);
    s.oval_e = static_cast<uint16_t>(ux < uy ? uy - ux : ux - uy);

    if ((fill & 0xFF) == 0) {
        outline(d, x, y);
        return;
    }
    int32_t r = s.oval_r, e = s.oval_e;
    uint16_t width = static_cast<uint16_t>(2 * r + 1);
    if (s.oval_shape == oval_lying) {
        drv_thick_line(d, sat16(x - e), y, sat16(x + e), y, width, 2);
    } else if (s.oval_shape == oval_standing) {
        drv_thick_line(d, x, sat16(y - e), x, sat16(y + e), width, 2);
    } else {
        fill_circle(d, x, y, r);
    }
}

void drv_oval_rel(driver& d, int16_t dx, int16_t dy, int16_t rx, int16_t ry, uint16_t fill) {
    drv_oval(d, s16(d.state.place.pos_x + dx), s16(d.state.place.pos_y + dy), rx, ry, fill);
}

} // namespace vuv::lines
