// Thick circular arcs, and span_table, the per-row table of leftmost and
// rightmost world x that the arcs and the sloped thick-line fill trace into.
#pragma once
#include <cstdint>

namespace vuv {
struct driver;
}

namespace vuv::lines {

// The driver's square root: the g >= 1 with g(g-1) <= n < g(g+1), that is
// sqrt(n) rounded to the nearest integer, n = k(k+1) giving k+1, 0 giving 1.
// Exact for every n; above 65535 * 65536 the answer is capped at 0xFFFF.
uint16_t int_sqrt(uint32_t n);

// |v| * rad / len rounded to the nearest integer (halves away from zero),
// with the sign of v: where a ray of direction y component v and length
// len meets the circle of radius rad.
int16_t ray_point(int16_t v, int16_t rad, uint16_t len);

// Slot 17.
void drv_arc(driver& d, int16_t cx, int16_t cy, int16_t ax, int16_t ay, int16_t bx, int16_t by,
             int16_t r, int16_t w);

// Arc outline tracing, in coordinates relative to the arc's centre.
void add_span_point(driver& d, int16_t x, int16_t y);
void trace_edge(driver& d, int16_t x0, int16_t y0, int16_t x1, int16_t y1);
void trace_circle(driver& d, int16_t rad, int16_t ya, int16_t yb);
// Draws every row of the current band that holds a span inside the window.
void fill_spans(driver& d);

// --- span_table, shared with the thick lines -------------------------------

// The row range both users fill: t rows after win_ymin, where t is the last
// window row whose mapped pixel row lies on the screen; negative when there
// is none. At a divisor above 1 it counts the world rows that map onto the
// screen, not one world row per pixel row.
int32_t span_row_range(driver& d);

// Enters the absolute world point (x, y) into the current band: rows
// outside the band are ignored; an x too far beyond the window to be held
// in a word is held as the farthest one that can.
void span_put(driver& d, int32_t x, int32_t y);

// Works the rows first_row .. first_row + t (t from above) that lie between
// shape_top and shape_bottom in bands of at most span_table_max_rows rows:
// for each band, empty the table, run trace, draw the rows with fill_spans.
// Needs the work buffer; does nothing without one.
void for_each_span_band(driver& d, int32_t t, int32_t shape_top, int32_t shape_bottom,
                        void (*trace)(driver&));

} // namespace vuv::lines
