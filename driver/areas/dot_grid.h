// Dot grids over the clip window and point patterns from a host list.
#pragma once
#include <cstdint>

#include "../types.h"

namespace vuv {
struct driver;
}

namespace vuv::areas {

void drv_dot_grid(driver& d, uint16_t spacing);
void drv_dot_grid_ex(driver& d, uint16_t spacing, int16_t phase_x, int16_t phase_y);
void drv_point_pattern(driver& d, int16_t count, far_ptr points);

// columns x rows dots from screen (first_x, first_y), step pixels apart.
void draw_dot_grid(driver& d, uint32_t columns, uint32_t rows, uint16_t first_x, uint16_t first_y,
                   uint16_t step);

} // namespace vuv::areas
