// Dashed lines in world units, four pixels on and four off.
#pragma once
#include <cstdint>

namespace vuv {
struct driver;
}

namespace vuv::lines {

void drv_dashed_line(driver& d, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void drv_dashed_line_rel(driver& d, int16_t dx, int16_t dy);

} // namespace vuv::lines
