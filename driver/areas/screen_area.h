// One screen area, given in pixels, put aside in every plane and put back
// once. The clip window, scale and offset play no part.
#pragma once
#include <cstdint>

namespace vuv {
struct driver;
}

namespace vuv::areas {

// At most this many bytes of each plane are kept; four planes fill the region.
constexpr uint16_t area_plane_limit = 4096;

void drv_save_area(driver& d, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void drv_restore_area(driver& d);

// The save-region segment of the open session, or 0 when there is none
// (before a session, after drv_alloc alone, or once the buffer is freed).
uint16_t area_save_segment(const driver& d);

} // namespace vuv::areas
