// Rectangles in world units: clear, fill and invert, through one clip-and-map
// step and three pixel-rectangle workers that write the banked frame buffer.
#pragma once
#include <cstdint>

#include "../board/frame_buffer.h"

namespace vuv {
struct driver;
}

namespace vuv::areas {

// Pixel k of a byte alone; pixels k..15 and 0..k of a 16-pixel group (bit
// 15 - k is pixel k, so the high byte belongs to the group's first byte).
extern const uint8_t pixel_bit_masks[8];
extern const uint16_t left_word_masks[16];
extern const uint16_t right_word_masks[16];

// No worker writes outside the frame buffer, whatever the host's window
// and offset give.
constexpr int16_t fb_last_col = board::frame_last_x;
constexpr int16_t fb_last_row = board::frame_last_y;

enum class rect_op : uint8_t { clear = 0, invert = 1, fill = 2 };

// Corners inclusive, (x1, y1) the low one; reversed corners draw nothing.
void drv_clear_rect(driver& d, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void drv_fill_rect(driver& d, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void drv_invert_rect(driver& d, int16_t x1, int16_t y1, int16_t x2, int16_t y2);

void map_world_rect(driver& d, rect_op op, int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// Pixel rectangles, inclusive, sx1 <= sx2 and sy1 <= sy2, inside the frame
// buffer (map_world_rect cuts them to it).
void clear_pixel_rect(driver& d, uint16_t sx1, uint16_t sy1, uint16_t sx2, uint16_t sy2);
void invert_pixel_rect(driver& d, uint16_t sx1, uint16_t sy1, uint16_t sx2, uint16_t sy2);
void fill_pixel_rect(driver& d, uint16_t sx1, uint16_t sy1, uint16_t sx2, uint16_t sy2);

} // namespace vuv::areas
