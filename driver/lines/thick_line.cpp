// Thick lines. The fill takes the cheapest exact way the slope allows: a
// rectangle when the line is horizontal or vertical, a bundle of parallel
// diagonals at 45 degrees, and a row-by-row scan of the band through
// span_table for every other slope.
#include "thick_line.h"

#include "../areas/rect.h"
#include "../driver.h"
#include "span_table.h"
#include "clip.h"
#include "oval.h"
#include "walk.h"

namespace vuv::lines {
namespace {

int32_t min4(int32_t a, int32_t b, int32_t c, int32_t e) { return min32(min32(min32(a, b), c), e); }
int32_t max4(int32_t a, int32_t b, int32_t c, int32_t e) { return max32(max32(max32(a, b), c), e); }

void line32(driver& d, int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
    drv_line(d, sat16(xa), sat16(ya), sat16(xb), sat16(yb));
}

void line32(driver& d, point32 a, point32 b) { line32(d, a.x, a.y, b.x, b.y); }

void band_edge(driver& d, point32 a, point32 b) { trace_band_edge(d, a.x, a.y, b.x, b.y); }

// The box round the four corners.
struct corner_box {
    int32_t xmin, ymin, xmax, ymax;
};

corner_box box_of(const lines::shapes_state& s) {
    const point32 &a = s.start_plus, &b = s.start_minus, &c = s.end_plus, &e = s.end_minus;
    return {min4(a.x, b.x, c.x, e.x), min4(a.y, b.y, c.y, e.y), max4(a.x, b.x, c.x, e.x), max4(a.y, b.y, c.y, e.y)};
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
    band_edge(d, s.start_plus, s.end_plus);
    band_edge(d, s.start_plus, s.start_minus);
    band_edge(d, s.start_minus, s.end_minus);
    band_edge(d, s.end_plus, s.end_minus);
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
    segment_walk::between(xa, ya, xb, yb, follow::decision).visit([&](uint32_t, int32_t x, int32_t y) {
        add_band_point(d, x, y);
    });
}

namespace {

// The band's corners are the two ends moved by (ox, oy) and by its opposite.
struct band_offset {
    int32_t ox, oy;
};

band_offset offset_horizontal(driver&, int32_t, int32_t, int32_t h) { return {0, h}; }
band_offset offset_vertical(driver&, int32_t, int32_t, int32_t h) { return {-h, 0}; }

band_offset offset_diagonal(driver& d, int32_t dx, int32_t dy, int32_t) {
    lines::shapes_state& s = d.shapes;
    // Half of w' times 0.7071, rounded.
    const int32_t a = static_cast<int32_t>(((static_cast<uint32_t>(s.band_width) * 7071 + 5000) / 10000) >> 1);
    s.band_ox = dy > 0 ? a : -a;
    s.band_oy = dx < 0 ? a : -a;
    return {s.band_ox, s.band_oy};
}

band_offset offset_sloped(driver& d, int32_t dx, int32_t dy, int32_t) {
    lines::shapes_state& s = d.shapes;
    uint32_t adx = static_cast<uint32_t>(abs32(dx)), ady = static_cast<uint32_t>(abs32(dy));
    // Halving keeps the direction and keeps the squares in 32 bits.
    while (adx > 32767 || ady > 32767) {
        adx >>= 1;
        ady >>= 1;
    }
    const uint32_t len = band_length(adx, ady);
    const int32_t ox = static_cast<int32_t>(round_div(s.band_width * ady, len) >> 1);
    const int32_t oy = static_cast<int32_t>(round_div(s.band_width * adx, len) >> 1);
    s.band_ox = dy < 0 ? -ox : ox;
    s.band_oy = dx > 0 ? -oy : oy;
    return {s.band_ox, s.band_oy};
}

// The filled band without its ends; false when nothing could be drawn.
bool fill_straight(driver& d, int32_t, int32_t, int32_t, int32_t, int32_t) {
    const corner_box box = box_of(d.shapes);
    areas::drv_fill_rect(d, sat16(box.xmin), sat16(box.ymin), sat16(box.xmax), sat16(box.ymax));
    return true;
}

bool fill_diagonal_band(driver& d, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t) {
    fill_diagonal(d, x1, y1, x2, y2);
    return true;
}

bool fill_sloped(driver& d, int32_t, int32_t, int32_t, int32_t, int32_t t) {
    // Without a work buffer there is no table, and round ends alone would
    // not be the line the host asked for: draw nothing.
    if (d.session.work_buffer_seg == 0) return false;
    const corner_box box = box_of(d.shapes);
    for_each_span_band(d, t, box.ymin, box.ymax, trace_band);
    return true;
}

// What each geometry does: where the corners lie, whether a band wholly
// outside the window is dropped before drawing (the rectangle fill and the
// lines cut themselves), and how the band is filled.
struct geometry {
    band_offset (*offset)(driver&, int32_t dx, int32_t dy, int32_t h);
    bool culled;
    bool (*fill)(driver&, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t t);
};

enum : uint8_t { horizontal, vertical, diagonal, sloped };
const geometry geometries[4] = {
    {offset_horizontal, false, fill_straight},
    {offset_vertical, false, fill_straight},
    {offset_diagonal, true, fill_diagonal_band},
    {offset_sloped, true, fill_sloped},
};

uint8_t geometry_of(int32_t dx, int32_t dy) {
    if (dy == 0) return horizontal;
    if (dx == 0) return vertical;
    return abs32(dx) == abs32(dy) ? diagonal : sloped;
}

bool outside_window(const driver& d) {
    const lines::shapes_state& s = d.shapes;
    const frame::place& st = d.state.place;
    const corner_box box = box_of(s);
    return box.xmin > st.win_xmax || box.xmax < st.win_xmin || box.ymin > s.band_last_row || box.ymax < st.win_ymin;
}

void draw_thick_line(driver& d, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t w, uint16_t style) {
    lines::shapes_state& s = d.shapes;
    const uint8_t kind = static_cast<uint8_t>(style);
    const int32_t t = span_row_range(d);
    s.band_last_row = static_cast<int32_t>(d.state.place.win_ymin) + t;
    // The width is unsigned: a filled obround of radius 16,384 or more asks
    // for a width above 32,767, which must not turn into a negative half.
    s.band_width = static_cast<uint16_t>(w | 1);
    s.band_half = static_cast<uint16_t>(s.band_width >> 1);
    const int32_t h = s.band_half;
    // Differences in 32 bits: only the direction enters the offset, and a
    // wrapped 16-bit difference would point the band the wrong way.
    const int32_t dx = static_cast<int32_t>(x2) - x1, dy = static_cast<int32_t>(y2) - y1;

    const geometry& g = geometries[geometry_of(dx, dy)];
    const band_offset o = g.offset(d, dx, dy, h);
    s.start_plus = {x1 + o.ox, y1 + o.oy};
    s.start_minus = {x1 - o.ox, y1 - o.oy};
    s.end_plus = {x2 + o.ox, y2 + o.oy};
    s.end_minus = {x2 - o.ox, y2 - o.oy};
    if (g.culled && outside_window(d)) return;

    if (kind == thick_outline) {
        line32(d, s.start_plus, s.start_minus);
        line32(d, s.start_plus, s.end_plus);
        line32(d, s.end_minus, s.start_minus);
        line32(d, s.end_minus, s.end_plus);
        return;
    }
    if (!g.fill(d, x1, y1, x2, y2, t)) return;
    if (kind == thick_round && h >= 2) {
        drv_oval(d, x2, y2, static_cast<int16_t>(h), static_cast<int16_t>(h), 1);
        drv_oval(d, x1, y1, static_cast<int16_t>(h), static_cast<int16_t>(h), 1);
    }
}

} // namespace

void drv_thick_line(driver& d, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t w,
                    uint16_t style) {
    draw_thick_line(d, x1, y1, x2, y2, w, style);
    // Drawn or not, the line ends the host's position at its far end.
    d.state.place.pos_x = x2;
    d.state.place.pos_y = y2;
}

void drv_thick_line_rel(driver& d, int16_t dx, int16_t dy, uint16_t w, uint16_t style) {
    int16_t x = d.state.place.pos_x, y = d.state.place.pos_y;
    drv_thick_line(d, x, y, s16(x + dx), s16(y + dy), w, style);
}

} // namespace vuv::lines
