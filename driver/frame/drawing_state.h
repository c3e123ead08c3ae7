// The drawing state (position, clip window, offset, scale, colour), its one
// saved copy, the scale table that replaces division, and the world-to-screen
// mapping every drawing routine applies.
#pragma once
#include <cstdint>

#include "../types.h"

namespace vuv {
struct driver;
}

namespace vuv::frame {

// Where drawing goes: the current position, the clip window (inclusive,
// world units) and the screen offset (pixels). Saved and restored whole.
struct place {
    int16_t pos_x = 0, pos_y = 0;
    int16_t win_xmin = 0, win_ymin = 0, win_xmax = 0, win_ymax = 0;
    uint16_t offset_x = 0, offset_y = 0;
};

struct drawing_state {
    uint8_t color = 15;
    uint16_t scale_divisor = 1;
    uint16_t scale_built_for = 0xFFFF;
    frame::place place;
};

// The one saved copy: colour and divisor go back through their setters.
struct saved_state {
    uint8_t color = 15;
    uint16_t scale_divisor = 1;
    frame::place place;
};

// Scale-table entry i (i / divisor for the divisor it was built for).
uint16_t scale_entry(driver& d, uint16_t index);

// Steps 2-4 of the mapping, without the clip: window-relative, scaled,
// offset. Used by routines that have clipped a whole shape already.
void map_to_screen(driver& d, int16_t x, int16_t y, uint16_t& sx, uint16_t& sy);
// Scales one window-relative value (the scale step alone).
uint16_t scale_value(driver& d, uint16_t v);

// The whole mapping; false when the point is outside the clip window.
bool world_to_screen(driver& d, int16_t x, int16_t y, uint16_t& sx, uint16_t& sy);
void plot_world_point(driver& d, int16_t dx, int16_t dy);

void build_scale_table(driver& d, uint16_t divisor);

void drv_move_to(driver& d, int16_t x, int16_t y);
void drv_move_rel(driver& d, int16_t dx, int16_t dy);
void drv_set_window(driver& d, int16_t xmin, int16_t ymin, int16_t xmax, int16_t ymax);
void drv_set_offset(driver& d, uint16_t x, uint16_t y);
void drv_set_scale(driver& d, uint16_t divisor);
uint16_t drv_get_scale(driver& d);
void drv_get_extent(driver& d, far_ptr max_x_out, far_ptr max_y_out);
void drv_save_state(driver& d);
void drv_restore_state(driver& d);

} // namespace vuv::frame
