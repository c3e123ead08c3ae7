// Dot grids laid out in screen pixels from the window's corner, each dot
// written on its own through the single-pixel write, and point patterns
// plotted through the world mapping one point at a time.
#include "dot_grid.h"

#include "../board/frame_buffer.h"
#include "../driver.h"
#include "../frame/drawing_state.h"
#include "../frame/host_memory.h"
#include "../hw.h"
#include "../lines/raster.h"

namespace vuv::areas {

namespace {

// A negative phase names the same grid as the phase one spacing later:
// bring it into 0 to spacing - 1 so the first dot lies in the window.
int32_t first_phase(int16_t phase, uint16_t spacing) {
    int32_t p = phase;
    if (p < 0) {
        p %= spacing;
        if (p < 0) p += spacing;
    }
    return p;
}

// Index of the first dot at or right of (below) pixel 0, for dots from
// start in steps of step > 0.
uint32_t first_on_frame(int32_t start, uint16_t step) {
    if (start >= 0) return 0;
    return static_cast<uint32_t>((-start + step - 1) / step);
}

// The world point (pos_x + dx, pos_y + dy), when it lies in the window,
// through the rasteriser's pixel write, which keeps to the frame buffer
// whatever offset the host has set.
void plot_point(driver& d, int16_t dx, int16_t dy) {
    uint16_t sx = 0, sy = 0;
    if (!frame::world_to_screen(d, s16(d.state.place.pos_x + dx), s16(d.state.place.pos_y + dy), sx, sy)) return;
    lines::plot_pixel(d, s16(sx), s16(sy));
}

} // namespace

void draw_dot_grid(driver& d, uint32_t columns, uint32_t rows, uint16_t first_x, uint16_t first_y,
                   uint16_t step) {
    lines::grid_work& g = d.lines.grid;
    g.columns = columns;
    g.rows = rows;
    g.first_x = first_x;
    g.step = step;
    if (columns == 0 || rows == 0) return;

    // Screen positions are signed, as the rasterisers take them: an offset
    // that pushes the corner off the left or top starts the grid there.
    const int32_t x0 = static_cast<int16_t>(first_x);
    const int32_t y0 = static_cast<int16_t>(first_y);

    if (step == 0) {
        // Every dot lands on the first pixel. Setting or clearing it again
        // changes nothing, and inverting it an even number of times leaves
        // it as it was, so one write (or none) stands for them all.
        const bool odd = (columns & 1) != 0 && (rows & 1) != 0;
        if (d.planes.drawing_mode == board::mode_xor && !odd) return;
        lines::plot_pixel(d, static_cast<int16_t>(x0), static_cast<int16_t>(y0));
        return;
    }

    // Dots past the screen's last column and row would not be shown: walk
    // only those on it, so a huge count costs no more than the screen.
    const int32_t last_x = d.geo.max_x < lines::frame_last_x ? d.geo.max_x : lines::frame_last_x;
    const int32_t last_y = d.geo.max_y < lines::frame_last_y ? d.geo.max_y : lines::frame_last_y;
    const uint32_t r_first = first_on_frame(y0, step);
    const uint32_t c_first = first_on_frame(x0, step);
    const int32_t x_start = x0 + static_cast<int32_t>(c_first) * step;
    if (c_first >= columns || x_start > last_x) return;
    int32_t y = y0 + static_cast<int32_t>(r_first) * step;
    for (uint32_t r = r_first; r < rows && y <= last_y; ++r, y += step) {
        int32_t x = x_start;
        for (g.column_count = c_first; g.column_count < columns && x <= last_x; ++g.column_count, x += step) {
            lines::plot_pixel(d, static_cast<int16_t>(x), static_cast<int16_t>(y));
        }
    }
}

void drv_dot_grid(driver& d, uint16_t spacing) { drv_dot_grid_ex(d, spacing, 0, 0); }

void drv_dot_grid_ex(driver& d, uint16_t spacing, int16_t phase_x, int16_t phase_y) {
    const frame::drawing_state& s = d.state;
    const uint16_t divisor = s.scale_divisor;
    // Both divide: a zero spacing or divisor lays out no grid.
    if (spacing == 0 || divisor == 0) return;

    const int32_t px = first_phase(phase_x, spacing);
    const int32_t py = first_phase(phase_y, spacing);
    // In 32 bits, so that a window wider than 32,767 units is not taken
    // for a negative one.
    const int32_t w = static_cast<int32_t>(s.place.win_xmax) - s.place.win_xmin - px;
    if (w < 0) return;
    const int32_t h = static_cast<int32_t>(s.place.win_ymax) - s.place.win_ymin - py;
    if (h < 0) return;
    const uint32_t columns = static_cast<uint32_t>(w) / spacing + 1;
    const uint32_t rows = static_cast<uint32_t>(h) / spacing + 1;
    const uint16_t step = static_cast<uint16_t>(spacing / divisor);
    const uint16_t first_x = u16(static_cast<uint16_t>(px) / divisor + s.place.offset_x);
    const uint16_t first_y = u16(static_cast<uint16_t>(py) / divisor + s.place.offset_y);
    draw_dot_grid(d, columns, rows, first_x, first_y, step);
}

void drv_point_pattern(driver& d, int16_t count, far_ptr points) {
    frame::place& s = d.state.place;
    d.lines.saved_pos_x = s.pos_x;
    d.lines.saved_pos_y = s.pos_y;

    s.pos_x = static_cast<int16_t>(frame::host_word(points, 0));
    s.pos_y = static_cast<int16_t>(frame::host_word(points, 2));
    plot_point(d, 0, 0);

    // Pair k is read only when count covers it; its offset wraps in the
    // host's segment as the list's pointer steps.
    for (int32_t k = 1; k < count; ++k) {
        const uint32_t at = 4u * static_cast<uint32_t>(k);
        const int16_t dx = static_cast<int16_t>(frame::host_word(points, at));
        const int16_t dy = static_cast<int16_t>(frame::host_word(points, at + 2));
        if (dx == 0 && dy == 0) break;
        plot_point(d, dx, dy);
    }

    s.pos_x = d.lines.saved_pos_x;
    s.pos_y = d.lines.saved_pos_y;
}

} // namespace vuv::areas
