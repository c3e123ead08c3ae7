// The pixel rasterisers: single pixels, spans, vertical runs and Bresenham
// lines in screen pixels, solid or dashed, written through the plane writes.
#pragma once
#include <cstdint>

#include "../board/frame_buffer.h"

namespace vuv {
struct driver;
}

namespace vuv::lines {

// Pixels k to 7 of a byte (k = 0 leftmost) and pixels 0 to k.
extern const uint8_t left_byte_masks[8];
extern const uint8_t right_byte_masks[8];

using board::frame_last_x;
using board::frame_last_y;

void plot_pixel(driver& d, int16_t x, int16_t y);
void prepare_pixels(driver& d);
void raster_line(driver& d, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void raster_dashed_line(driver& d, int16_t x1, int16_t y1, int16_t x2, int16_t y2);

} // namespace vuv::lines
