// Bold lines: the centre line and two side strokes one pixel away, while
// the scale divisor is 1 or 2; a plain line at larger divisors.
#pragma once
#include <cstdint>

namespace vuv {
struct driver;
}

namespace vuv::lines {

// Per direction class and divisor: first side stroke start (x, y) and end
// (x, y), second side stroke start and end. Starts are offsets from the
// line's start point, ends from its end point.
extern const int16_t wide_offset_table[8][8];

void drv_wide_line(driver& d, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void drv_wide_line_rel(driver& d, int16_t dx, int16_t dy);

} // namespace vuv::lines
