// Thick lines. The fill takes the cheapest exact way the slope allows: a
// rectangle when the line is horizontal or vertical, a bundle of parallel
// diagonals at 45 degrees, and a row-by-row scan of the band through
// span_table for every other slope.
#include "thick_line.h"

#include "../areas/rect.h"
#include "../driver.h"
#include "arc.h"
#include "clip.h"
#include "oval.h"

namespace vuv::lines {
namespace {

int32_t abs32(int32_t v) { return v < 0 ? -v : v; }
int32_t min4(int32_t a, int32_t b, int32_t c, int32_t e) {
    int32_t m = a < b ? a : b;
    m = m < c ? m : c;
    return m < e ? m : e;
}
int32_t max4(int32_t a, int32_t b, int32_t c, int32_t e) {
    int32_t m = a > b ? a : b;
    m = m > c ? m : c;
    return m > e ? m : e;
}

void line32(driver& d, int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
    drv_line(d, sat16(xa), sat16(ya), sat16(xb), sat16(yb));
}

// p / q rounded: up when twice the remainder reaches q.
uint32_t round_div(uint32_t p, uint32_t q) {
    uint32_t quot = p / q, rem = p % q;
    return 2 * rem >= q ? quot + 1 : quot;
}

// Length of (dx, dy) by Newton's iteration from above with the quotient
// rounded. Sums are 32-bit, so a line longer than 16,384 units, where the
// 16-bit sum would wrap, still gets its length.
uint32_t band_length(uint32_t adx, uint32_t ady) {
    uint32_t sq = adx * adx + ady * ady;
    uint32_t g = adx > ady ? adx : ady;
    uint32_t next = g;
    for (int step = 0; step < 8; ++step) {
        next = (g + round_div(sq, g)) >> 1;
        if (next == g) break;
        g = next;
        if (g == 0) break;
    }
    return next == 0 ? 1 : next;
}

void trace_band(driver& d) {
    const lines::shapes_state& s = d.shapes;
    trace_band_edge(d, s.p1x, s.p1y, s.p3x, s.p3y);
    trace_band_edge(d, s.p1x, s.p1y, s.p2x, s.p2y);
    trace_band_edge(d, s.p2x, s.p2y, s.p4x, s.p4y);
    trace_band_edge(d, s.p3x, s.p3y, s.p4x, s.p4y);
}

// Parallel diagonals from the outer offset in to the centre line. Lines of
// neighbouring offsets leave a gap between them at 45 degrees; each pair
// has a companion with one end moved a unit along each axis to close it.
void fill_diagonal(driver& d, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const lines::shapes_state& s = d.shapes;
    int32_t sx = s.band_ox > 0 ? -1 : s.band_ox < 0 ? 1 : 0;
    int32_t sy = s.band_oy > 0 ? -1 : s.band_oy < 0 ? 1 : 0;
    int32_t u = s.band_ox, v = s.band_oy;
    do {
        line32(d, x1 - u, y1 - v - sy, x2 - u - sx, y2 - v);
        line32(d, x1 - u, y1 - v, x2 - u, y2 - v);
        line32(d, x1 + u + sx, y1 + v, x2 + u, y2 + v + sy);
        line32(d, x1 + u, y1 + v, x2 + u, y2 + v);
        u += sx;
        v += sy;
    } while (v != 0);
    line32(d, x1, y1, x2, y2);
}

} // namespace

void add_band_point(driver& d, int32_t x, int32_t y) { span_put(d, x, y); }

void trace_band_edge(driver& d, int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
    int32_t a = abs32(xb - xa), b = abs32(yb - ya);
    if (a > b) {
        if (xa > xb) {
            int32_t tx = xa, ty = ya;
            xa = xb; ya = yb; xb = tx; yb = ty;
        }
        int32_t sy = ya <= yb ? 1 : -1;
        int32_t err = 2 * b - a;
        for (int32_t x = xa, y = ya;; ++x) {
            add_band_point(d, x, y);
            if (x >= xb) break;
            if (err > 0) {
                y += sy;
                err += 2 * b - 2 * a;
            } else {
                err += 2 * b;
            }
        }
    } else if (a < b) {
        if (ya > yb) {
            int32_t tx = xa, ty = ya;
            xa = xb; ya = yb; xb = tx; yb = ty;
        }
        int32_t sx = xa <= xb ? 1 : -1;
        int32_t err = 2 * a - b;
        for (int32_t x = xa, y = ya;; ++y) {
            add_band_point(d, x, y);
            if (y >= yb) break;
            if (err > 0) {
                x += sx;
                err += 2 * a - 2 * b;
            } else {
                err += 2 * a;
            }
        }
    } else {
        int32_t sx = xb - xa == yb - ya ? 1 : -1;
        if (yb < ya) {
            int32_t tx = xa, ty = ya;
            xa = xb; ya = yb; xb = tx; yb = ty;
        }
        for (int32_t x = xa, y = ya; y <= yb; ++y, x += sx) add_band_point(d, x, y);
    }
}

void drv_thick_line(driver& d, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t w,
                    uint16_t style) {
    lines::shapes_state& s = d.shapes;
    const frame::drawing_state& st = d.state;
    uint8_t kind = static_cast<uint8_t>(style);
    int32_t t = span_row_range(d);
    s.band_last_row = static_cast<int32_t>(st.win_ymin) + t;
    // The width is unsigned: a filled obround of radius 16,384 or more asks
    // for a width above 32,767, which must not turn into a negative half.
    s.band_width = static_cast<uint16_t>(w | 1);
    s.band_half = static_cast<uint16_t>(s.band_width >> 1);
    int32_t h = s.band_half;
    // Differences in 32 bits: only the direction enters the offset, and a
    // wrapped 16-bit difference would point the band the wrong way.
    int32_t dx = static_cast<int32_t>(x2) - x1, dy = static_cast<int32_t>(y2) - y1;

    enum { straight_h, straight_v, diagonal, sloped } geometry;
    if (dy == 0) {
        geometry = straight_h;
        s.p1x = x1; s.p1y = y1 + h;
        s.p2x = x1; s.p2y = y1 - h;
        s.p3x = x2; s.p3y = y1 + h;
        s.p4x = x2; s.p4y = y1 - h;
    } else if (dx == 0) {
        geometry = straight_v;
        s.p1x = x1 - h; s.p1y = y1;
        s.p2x = x1 + h; s.p2y = y1;
        s.p3x = x1 - h; s.p3y = y2;
        s.p4x = x1 + h; s.p4y = y2;
    } else {
        if (abs32(dx) == abs32(dy)) {
            geometry = diagonal;
            // Half of w' times 0.7071, rounded.
            int32_t a = static_cast<int32_t>(((static_cast<uint32_t>(s.band_width) * 7071 + 5000) / 10000) >> 1);
            s.band_ox = dy > 0 ? a : -a;
            s.band_oy = dx < 0 ? a : -a;
        } else {
            geometry = sloped;
            uint32_t adx = static_cast<uint32_t>(abs32(dx)), ady = static_cast<uint32_t>(abs32(dy));
            // Halving keeps the direction and keeps the squares in 32 bits.
            while (adx > 32767 || ady > 32767) {
                adx >>= 1;
                ady >>= 1;
            }
            uint32_t len = band_length(adx, ady);
            int32_t ox = static_cast<int32_t>(round_div(s.band_width * ady, len) >> 1);
            int32_t oy = static_cast<int32_t>(round_div(s.band_width * adx, len) >> 1);
            s.band_ox = dy < 0 ? -ox : ox;
            s.band_oy = dx > 0 ? -oy : oy;
        }
        s.p1x = x1 + s.band_ox; s.p1y = y1 + s.band_oy;
        s.p2x = x1 - s.band_ox; s.p2y = y1 - s.band_oy;
        s.p3x = x2 + s.band_ox; s.p3y = y2 + s.band_oy;
        s.p4x = x2 - s.band_ox; s.p4y = y2 - s.band_oy;
        if (min4(s.p1x, s.p2x, s.p3x, s.p4x) > st.win_xmax ||
            max4(s.p1x, s.p2x, s.p3x, s.p4x) < st.win_xmin ||
            min4(s.p1y, s.p2y, s.p3y, s.p4y) > s.band_last_row ||
            max4(s.p1y, s.p2y, s.p3y, s.p4y) < st.win_ymin) {
            d.state.pos_x = x2;
            d.state.pos_y = y2;
            return;
        }
    }

    if (kind == thick_outline) {
        line32(d, s.p1x, s.p1y, s.p2x, s.p2y);
        line32(d, s.p1x, s.p1y, s.p3x, s.p3y);
        line32(d, s.p4x, s.p4y, s.p2x, s.p2y);
        line32(d, s.p4x, s.p4y, s.p3x, s.p3y);
    } else {
        if (geometry == straight_h || geometry == straight_v) {
            int32_t lx = s.p1x < s.p4x ? s.p1x : s.p4x, hx = s.p1x < s.p4x ? s.p4x : s.p1x;
            int32_t ly = s.p1y < s.p4y ? s.p1y : s.p4y, hy = s.p1y < s.p4y ? s.p4y : s.p1y;
            areas::drv_fill_rect(d, sat16(lx), sat16(ly), sat16(hx), sat16(hy));
        } else if (geometry == diagonal) {
            fill_diagonal(d, x1, y1, x2, y2);
        } else {
            // Without a work buffer there is no table, and round ends alone
            // would not be the line the host asked for: draw nothing.
            if (d.session.work_buffer_seg == 0) {
                d.state.pos_x = x2;
                d.state.pos_y = y2;
                return;
            }
            for_each_span_band(d, t, min4(s.p1y, s.p2y, s.p3y, s.p4y),
                               max4(s.p1y, s.p2y, s.p3y, s.p4y), trace_band);
        }
        if (kind == thick_round && h >= 2) {
            drv_oval(d, x2, y2, static_cast<int16_t>(h), static_cast<int16_t>(h), 1);
            drv_oval(d, x1, y1, static_cast<int16_t>(h), static_cast<int16_t>(h), 1);
        }
    }
    d.state.pos_x = x2;
    d.state.pos_y = y2;
}

void drv_thick_line_rel(driver& d, int16_t dx, int16_t dy, uint16_t w, uint16_t style) {
    int16_t x = d.state.pos_x, y = d.state.pos_y;
    drv_thick_line(d, x, y, s16(x + dx), s16(y + dy), w, style);
}

} // namespace vuv::lines
