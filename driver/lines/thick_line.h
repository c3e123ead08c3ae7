// Straight lines of a given width in world units: the quadrilateral the
// centre line sweeps when widened by half the width on either side.
#pragma once
#include <cstdint>

namespace vuv {
struct driver;
}

namespace vuv::lines {

enum : uint8_t { thick_outline = 0, thick_round = 2 };   // any other style: filled, square ends

// Slots 41 and 42. The width is taken unsigned; only the low byte of the
// style counts.
void drv_thick_line(driver& d, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t w,
                    uint16_t style);
void drv_thick_line_rel(driver& d, int16_t dx, int16_t dy, uint16_t w, uint16_t style);

// The integer points of one edge of the band, into span_table.
void trace_band_edge(driver& d, int32_t xa, int32_t ya, int32_t xb, int32_t yb);
// One absolute world point into span_table; rows outside the band are ignored.
void add_band_point(driver& d, int32_t x, int32_t y);

} // namespace vuv::lines
