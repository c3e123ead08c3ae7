// Work records of the line subsystem (valid during one call).
#pragma once
#include <cstdint>

namespace vuv::lines {

// Decision value and its two increments, shared by the solid and the
// dashed rasteriser (16 bits), and by the walks that need 32.
template <typename T>
struct basic_line_work {
    T err = 0;
    T inc_straight = 0;
    T inc_diag = 0;
};
using line_work = basic_line_work<int16_t>;

// The two end points of the clipping loop; point 0 is always the one moved.
struct clip_work {
    int16_t x0 = 0, y0 = 0;
    int16_t x1 = 0, y1 = 0;
    uint8_t outcode0 = 0, outcode1 = 0;
};

// Working values of the dot grid.
struct grid_work {
    // Counts are wider than a word: a window of 65,535 units at spacing 1
    // has 65,536 columns.
    uint32_t columns = 0;
    uint32_t rows = 0;
    uint32_t column_count = 0;
    uint16_t first_x = 0;
    uint16_t step = 0;
};

struct lines_state {
    line_work line;
    clip_work clip;
    grid_work grid;
    // Current position kept aside while a point pattern moves it.
    int16_t saved_pos_x = 0, saved_pos_y = 0;
};

} // namespace vuv::lines
