// Clipped solid lines in world units.
#include "clip.h"

#include "../driver.h"
#include "../frame/drawing_state.h"
#include "../types.h"
#include "raster.h"

namespace vuv::lines {

namespace {

constexpr uint8_t code_below = 8;   // y > win_ymax
constexpr uint8_t code_above = 4;   // y < win_ymin
constexpr uint8_t code_right = 2;   // x > win_xmax
constexpr uint8_t code_left = 1;    // x < win_xmin

// The edge crossing a0 + (a1 - a0) * (edge - b0) / (b1 - b0), truncated
// toward zero. The differences are taken in 32 bits so that end points more
// than 32767 apart give the true line, not a wrapped one. b0 lies beyond
// the edge and b1 does not, so |edge - b0| <= |b1 - b0|: the product of the
// magnitudes fits 32 unsigned bits and the crossing lies between a0 and a1.
int16_t crossing(int16_t a0, int16_t a1, int16_t b0, int16_t b1, int16_t edge) {
    const int32_t da = static_cast<int32_t>(a1) - a0;
    const int32_t num = static_cast<int32_t>(edge) - b0;
    const int32_t den = static_cast<int32_t>(b1) - b0;
    if (den == 0) return a0;
    const uint32_t ma = static_cast<uint32_t>(abs32(da));
    const uint32_t mn = static_cast<uint32_t>(abs32(num));
    const uint32_t md = static_cast<uint32_t>(abs32(den));
    const uint32_t q = ma * mn / md;
    const bool negative = (da < 0) != ((num < 0) != (den < 0));
    const int32_t moved = negative ? static_cast<int32_t>(a0) - static_cast<int32_t>(q)
                                   : static_cast<int32_t>(a0) + static_cast<int32_t>(q);
    return s16(moved);
}

void draw_mapped(driver& d, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    uint16_t sx0 = 0, sy0 = 0, sx1 = 0, sy1 = 0;
    frame::map_to_screen(d, x0, y0, sx0, sy0);
    frame::map_to_screen(d, x1, y1, sx1, sy1);
    if (sx0 == sx1 && sy0 == sy1) {
        plot_pixel(d, s16(sx0), s16(sy0));
    } else {
        raster_line(d, s16(sx0), s16(sy0), s16(sx1), s16(sy1));
    }
}

} // namespace

uint8_t outcode(const driver& d, int16_t x, int16_t y) {
    const frame::place& s = d.state.place;
    uint8_t code = 0;
    if (y > s.win_ymax) {
        code = code_below;
    } else if (y < s.win_ymin) {
        code = code_above;
    }
    if (x > s.win_xmax) {
        code = static_cast<uint8_t>(code | code_right);
    } else if (x < s.win_xmin) {
        code = static_cast<uint8_t>(code | code_left);
    }
    return code;
}

bool clip_line(driver& d) {
    clip_work& c = d.lines.clip;
    const frame::place& s = d.state.place;
    c.outcode1 = outcode(d, c.x1, c.y1);
    // Each move puts the outside point onto one edge for good, so four
    // moves settle every line; the bound keeps that true whatever comes in.
    for (uint16_t moves = 0;; ++moves) {
        c.outcode0 = outcode(d, c.x0, c.y0);
        if ((c.outcode0 & c.outcode1) != 0) return false;
        if ((c.outcode0 | c.outcode1) == 0) return true;
        if (moves == 4) return false;
        if (c.outcode0 == 0) {
            int16_t t = c.x0;
            c.x0 = c.x1;
            c.x1 = t;
            t = c.y0;
            c.y0 = c.y1;
            c.y1 = t;
            c.outcode0 = c.outcode1;
            c.outcode1 = 0;
        }
        if (c.outcode0 & code_below) {
            c.x0 = crossing(c.x0, c.x1, c.y0, c.y1, s.win_ymax);
            c.y0 = s.win_ymax;
        } else if (c.outcode0 & code_above) {
            c.x0 = crossing(c.x0, c.x1, c.y0, c.y1, s.win_ymin);
            c.y0 = s.win_ymin;
        } else if (c.outcode0 & code_right) {
            c.y0 = crossing(c.y0, c.y1, c.x0, c.x1, s.win_xmax);
            c.x0 = s.win_xmax;
        } else {
            c.y0 = crossing(c.y0, c.y1, c.x0, c.x1, s.win_xmin);
            c.x0 = s.win_xmin;
        }
    }
}

namespace {

// A horizontal or vertical run from a to b, cut to lo..hi by comparisons
// alone; false when it misses the window. A reversed window holds no point:
// cutting to it would leave the stretch between its two edges.
bool clamp_run(int16_t a, int16_t b, int16_t win_lo, int16_t win_hi, int16_t& lo, int16_t& hi) {
    if (win_lo > win_hi) return false;
    lo = a < b ? a : b;
    hi = a < b ? b : a;
    if (lo > win_hi || hi < win_lo) return false;
    if (lo < win_lo) lo = win_lo;
    if (hi > win_hi) hi = win_hi;
    return true;
}

} // namespace

void drv_line(driver& d, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    d.state.place.pos_x = x1;
    d.state.place.pos_y = y1;
    drv_line_rel(d, s16(x2 - x1), s16(y2 - y1));
}

void drv_line_rel(driver& d, int16_t dx, int16_t dy) {
    frame::place& s = d.state.place;
    const int16_t x0 = s.pos_x, y0 = s.pos_y;
    const int16_t x1 = s16(x0 + dx), y1 = s16(y0 + dy);
    s.pos_x = x1;
    s.pos_y = y1;

    int16_t lo = 0, hi = 0;
    if (dx == 0) {
        if (x0 < s.win_xmin || x0 > s.win_xmax) return;
        if (clamp_run(y0, y1, s.win_ymin, s.win_ymax, lo, hi)) draw_mapped(d, x0, lo, x0, hi);
        return;
    }
    if (dy == 0) {
        if (y0 < s.win_ymin || y0 > s.win_ymax) return;
        if (clamp_run(x0, x1, s.win_xmin, s.win_xmax, lo, hi)) draw_mapped(d, lo, y0, hi, y0);
        return;
    }
    clip_work& c = d.lines.clip;
    c.x0 = x0;
    c.y0 = y0;
    c.x1 = x1;
    c.y1 = y1;
    if (!clip_line(d)) return;
    draw_mapped(d, c.x0, c.y0, c.x1, c.y1);
}

} // namespace vuv::lines
