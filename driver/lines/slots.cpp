// Slots of the lines subsystem, the dot grids and point patterns among them.
#include "../frame/dispatch.h"

#include "../areas/dot_grid.h"
#include "../driver.h"
#include "clip.h"
#include "dashed.h"
#include "wide.h"

namespace vuv::frame {

namespace {

void slot_wide_line(driver& d, const uint16_t* a, slot_result&) {
    lines::drv_wide_line(d, int_arg(a, 0), int_arg(a, 1), int_arg(a, 2), int_arg(a, 3));
}
void slot_wide_line_rel(driver& d, const uint16_t* a, slot_result&) {
    lines::drv_wide_line_rel(d, int_arg(a, 0), int_arg(a, 1));
}
void slot_dashed_line(driver& d, const uint16_t* a, slot_result&) {
    lines::drv_dashed_line(d, int_arg(a, 0), int_arg(a, 1), int_arg(a, 2), int_arg(a, 3));
}
void slot_dashed_line_rel(driver& d, const uint16_t* a, slot_result&) {
    lines::drv_dashed_line_rel(d, int_arg(a, 0), int_arg(a, 1));
}
void slot_dot_grid(driver& d, const uint16_t* a, slot_result&) { areas::drv_dot_grid(d, a[0]); }
void slot_dot_grid_ex(driver& d, const uint16_t* a, slot_result&) {
    areas::drv_dot_grid_ex(d, a[0], int_arg(a, 1), int_arg(a, 2));
}
void slot_point_pattern(driver& d, const uint16_t* a, slot_result&) {
    areas::drv_point_pattern(d, int_arg(a, 0), ptr_arg(a, 1));
}
void slot_line(driver& d, const uint16_t* a, slot_result&) {
    lines::drv_line(d, int_arg(a, 0), int_arg(a, 1), int_arg(a, 2), int_arg(a, 3));
}
void slot_line_rel(driver& d, const uint16_t* a, slot_result&) {
    lines::drv_line_rel(d, int_arg(a, 0), int_arg(a, 1));
}

} // namespace

const slot_binding lines_slots[] = {
    {19, drawing<slot_wide_line>},
    {20, drawing<slot_wide_line_rel>},
    {23, drawing<slot_dashed_line>},
    {24, drawing<slot_dashed_line_rel>},
    {25, drawing<slot_dot_grid>},
    {26, drawing<slot_dot_grid_ex>},
    {27, drawing<slot_point_pattern>},
    {28, drawing<slot_line>},
    {29, drawing<slot_line_rel>},
    {end_of_slots, nullptr},
};

} // namespace vuv::frame
