// Circles and obrounds (two half circles joined by straight sides), outlined
// point by point with the midpoint circle or filled row by row.
#pragma once
#include <cstdint>

namespace vuv {
struct driver;
}

namespace vuv::lines {

enum : uint8_t { oval_circle = 0, oval_lying = 1, oval_standing = 0xFF };

// Slots 21 and 22. Half-extents are compared unsigned; only the low byte of
// fill counts (0 outline, anything else filled).
void drv_oval(driver& d, int16_t x, int16_t y, int16_t rx, int16_t ry, uint16_t fill);
void drv_oval_rel(driver& d, int16_t dx, int16_t dy, int16_t rx, int16_t ry, uint16_t fill);

// The eight points of one midpoint-circle step around the current position,
// pushed apart by the obround's half-length along its straight sides.
void plot_octants(driver& d, int32_t a, int32_t b);

} // namespace vuv::lines
