// Bold lines, drawn as three ordinary clipped lines so that each stroke
// is clipped, mapped and rasterised by itself.
#include "wide.h"

#include "../driver.h"
#include "../types.h"
#include "clip.h"

namespace vuv::lines {

const int16_t wide_offset_table[8][8] = {
    // divisor 1: one world unit is one pixel
    {0, -1, 0, -1, 0, 1, 0, 1},     // flat
    {-1, 0, -1, 0, 1, 0, 1, 0},     // steep
    {-1, 0, 0, -1, 0, 1, 1, 0},     // diagonal, signs differ
    {0, -1, 1, 0, -1, 0, 0, 1},     // diagonal, signs agree
    // divisor 2: two world units are one pixel
    {0, -2, 0, -2, 0, 2, 0, 2},
    {-2, 0, -2, 0, 2, 0, 2, 0},
    {-2, 0, 0, -2, 0, 2, 2, 0},
    {0, -2, 2, 0, -2, 0, 0, 2},
};

void drv_wide_line(driver& d, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    d.state.place.pos_x = x1;
    d.state.place.pos_y = y1;
    drv_wide_line_rel(d, s16(x2 - x1), s16(y2 - y1));
}

void drv_wide_line_rel(driver& d, int16_t dx, int16_t dy) {
    const uint16_t divisor = d.state.scale_divisor;
    // Side strokes one pixel away exist only at divisors 1 and 2; any other
    // divisor (0 and the huge ones included) draws the plain line.
    if (divisor != 1 && divisor != 2) {
        drv_line_rel(d, dx, dy);
        return;
    }
    const int16_t s = static_cast<int16_t>(divisor);
    const int16_t x = d.state.place.pos_x, y = d.state.place.pos_y;

    if (dx == 0) {
        d.state.place.pos_x = s16(x - s);
        drv_line_rel(d, 0, dy);
        d.state.place.pos_x = s16(d.state.place.pos_x + 2 * s);
        drv_line_rel(d, 0, s16(-dy));
        d.state.place.pos_x = s16(d.state.place.pos_x - s);
        drv_line_rel(d, 0, dy);
        return;
    }
    if (dy == 0) {
        d.state.place.pos_y = s16(y - s);
        drv_line_rel(d, dx, 0);
        d.state.place.pos_y = s16(d.state.place.pos_y + 2 * s);
        drv_line_rel(d, s16(-dx), 0);
        d.state.place.pos_y = s16(d.state.place.pos_y - s);
        drv_line_rel(d, dx, 0);
        return;
    }

    const int32_t adx = abs32(dx);
    const int32_t ady = abs32(dy);
    unsigned row = adx > ady ? 0 : adx < ady ? 1 : ((dx < 0) != (dy < 0) ? 2 : 3);
    if (divisor != 1) row += 4;
    const int16_t* o = wide_offset_table[row];
    const int16_t ex = s16(x + dx), ey = s16(y + dy);
    drv_line(d, s16(x + o[0]), s16(y + o[1]), s16(ex + o[2]), s16(ey + o[3]));
    drv_line(d, s16(x + o[4]), s16(y + o[5]), s16(ex + o[6]), s16(ey + o[7]));
    drv_line(d, x, y, ex, ey);
}

} // namespace vuv::lines
