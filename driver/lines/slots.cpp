// Slots of the lines subsystem, the dot grids and point patterns among them.
#include "../frame/dispatch.h"

#include "../areas/dot_grid.h"
#include "../driver.h"
#include "clip.h"
#include "dashed.h"
#include "wide.h"

namespace vuv::frame {

// The slot_result parameter is unnamed because nothing is handed back through it; the same holds
// for the other slots here.
void slots::drv_wide_line(driver& d, const uint16_t* a, slot_result&) {
    lines::drv_wide_line(d, int_arg(a, 0), int_arg(a, 1), int_arg(a, 2), int_arg(a, 3));
}
// Reads two words where the absolute slot reads four, so a four-word argument list would have its
// last two ignored.
void slots::drv_wide_line_rel(driver& d, const uint16_t* a, slot_result&) {
    lines::drv_wide_line_rel(d, int_arg(a, 0), int_arg(a, 1));
}
void slots::drv_dashed_line(driver& d, const uint16_t* a, slot_result&) {
    lines::drv_dashed_line(d, int_arg(a, 0), int_arg(a, 1), int_arg(a, 2), int_arg(a, 3));
}
void slots::drv_dashed_line_rel(driver& d, const uint16_t* a, slot_result&) {
    lines::drv_dashed_line_rel(d, int_arg(a, 0), int_arg(a, 1));
}
void slots::drv_dot_grid(driver& d, const uint16_t* a, slot_result&) { areas::drv_dot_grid(d, a[0]); }
// Word 0 goes through as it stands, while words 1 and 2 are converted by int_arg first.
void slots::drv_dot_grid_ex(driver& d, const uint16_t* a, slot_result&) {
    areas::drv_dot_grid_ex(d, a[0], int_arg(a, 1), int_arg(a, 2));
}
// The pointer is fetched from index 1, directly after the integer, so the integer must stay a
// single word.
void slots::drv_point_pattern(driver& d, const uint16_t* a, slot_result&) {
    areas::drv_point_pattern(d, int_arg(a, 0), ptr_arg(a, 1));
}
void slots::drv_line(driver& d, const uint16_t* a, slot_result&) {
    lines::drv_line(d, int_arg(a, 0), int_arg(a, 1), int_arg(a, 2), int_arg(a, 3));
}
void slots::drv_line_rel(driver& d, const uint16_t* a, slot_result&) {
    lines::drv_line_rel(d, int_arg(a, 0), int_arg(a, 1));
}

} // namespace vuv::frame
