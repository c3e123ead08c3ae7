// The span table: per world row of a shape its leftmost and rightmost world
// x, in the work buffer from byte 0. The arcs and the sloped fill of the
// thick lines trace their outlines into it and have it drawn row by row.
#pragma once
#include <cstdint>

namespace vuv {
struct driver;
}

namespace vuv::lines {

// The row range both users fill: t rows after win_ymin, where t is the last
// window row whose mapped pixel row lies on the screen; negative when there
// is none. At a divisor above 1 it counts the world rows that map onto the
// screen, not one world row per pixel row.
int32_t span_row_range(driver& d);

// Enters the absolute world point (x, y) into the current band: rows
// outside the band are ignored; an x too far beyond the window to be held
// in a word is held as the farthest one that can.
void span_put(driver& d, int32_t x, int32_t y);

// Works the rows first_row .. first_row + t (t from above) that lie between
// shape_top and shape_bottom in bands of at most span_table_max_rows rows:
// for each band, empty the table, run trace, draw the rows with fill_spans.
// Needs the work buffer; does nothing without one.
void for_each_span_band(driver& d, int32_t t, int32_t shape_top, int32_t shape_bottom,
                        void (*trace)(driver&));

// Draws every row of the current band that holds a span inside the window.
void fill_spans(driver& d);

} // namespace vuv::lines
