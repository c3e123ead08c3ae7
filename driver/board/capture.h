// Reading a band of screen rows back for a hard copy.
#pragma once
#include <cstdint>

#include "../types.h"

namespace vuv {
struct driver;
}

namespace vuv::board {

void drv_capture_band(driver& d, uint16_t first_row, uint16_t row_count, far_ptr band_info);

} // namespace vuv::board
