// Thick circular arcs, traced into the span table (span_table.h).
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

} // namespace vuv::lines
