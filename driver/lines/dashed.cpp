// Dashed lines: the solid lines' clipping and mapping, then the dashed
// rasteriser. Every line goes through the clipping loop and keeps the end
// order it leaves, so the dash phase of a steep line starts at the upper
// end of what survived the window.
#include "dashed.h"

#include "../driver.h"
#include "../frame/drawing_state.h"
#include "../types.h"
#include "clip.h"
#include "raster.h"

namespace vuv::lines {

void drv_dashed_line(driver& d, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    d.state.place.pos_x = x1;
    d.state.place.pos_y = y1;
    drv_dashed_line_rel(d, s16(x2 - x1), s16(y2 - y1));
}

void drv_dashed_line_rel(driver& d, int16_t dx, int16_t dy) {
    frame::place& s = d.state.place;
    clip_work& c = d.lines.clip;
    c.x0 = s.pos_x;
    c.y0 = s.pos_y;
    c.x1 = s16(s.pos_x + dx);
    c.y1 = s16(s.pos_y + dy);
    s.pos_x = c.x1;
    s.pos_y = c.y1;
    if (!clip_line(d)) return;

    uint16_t sx0 = 0, sy0 = 0, sx1 = 0, sy1 = 0;
    frame::map_to_screen(d, c.x0, c.y0, sx0, sy0);
    frame::map_to_screen(d, c.x1, c.y1, sx1, sy1);
    if (sx0 == sx1 && sy0 == sy1) {
        plot_pixel(d, s16(sx0), s16(sy0));
    } else {
        raster_dashed_line(d, s16(sx0), s16(sy0), s16(sx1), s16(sy1));
    }
}

} // namespace vuv::lines
