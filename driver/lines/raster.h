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

// The bytes of one row's span of pixels x1..x2 (x1 <= x2): f(i, mask) for
// the i-th byte from the one x1 lies in, left to right. The last byte is
// always handed over, so pixel x2 is always in.
template <typename F>
void for_each_span_byte(uint16_t x1, uint16_t x2, F f) {
    const uint16_t a = x1 & 7;
    const uint16_t w = static_cast<uint16_t>(x2 - x1);
    uint16_t i = 0;
    uint16_t r = w;
    if (a != 0) {
        if (a + w <= 7) {
            f(0, static_cast<uint8_t>(left_byte_masks[a] & right_byte_masks[a + w]));
            return;
        }
        f(i++, left_byte_masks[a]);
        r = static_cast<uint16_t>(x2 - (x1 - a + 8));
    }
    for (uint16_t k = 0; k < (r >> 3); ++k) f(i++, 0xFF);
    f(i, right_byte_masks[r & 7]);
}

using board::frame_last_x;
using board::frame_last_y;

void plot_pixel(driver& d, int16_t x, int16_t y);
void raster_line(driver& d, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void raster_dashed_line(driver& d, int16_t x1, int16_t y1, int16_t x2, int16_t y2);

} // namespace vuv::lines
