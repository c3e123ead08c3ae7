// The world-unit line service: solid lines clipped to the window, mapped to
// pixels and rasterised. The rest of the driver draws its lines through it.
#pragma once
#include <cstdint>

namespace vuv {
struct driver;
}

namespace vuv::lines {

void drv_line(driver& d, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void drv_line_rel(driver& d, int16_t dx, int16_t dy);

// Outcode of a point against the clip window: 8 when y > win_ymax, else 4
// when y < win_ymin; 2 when x > win_xmax, else 1 when x < win_xmin.
uint8_t outcode(const driver& d, int16_t x, int16_t y);

// Clips the pair in d.lines.clip to the window. True when some of the line
// is visible, both end points then inside the window; false otherwise.
bool clip_line(driver& d);

} // namespace vuv::lines
