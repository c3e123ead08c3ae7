// Slots of the arcs, ovals and thick lines.
#include "../frame/dispatch.h"

#include "../driver.h"
#include "arc.h"
#include "oval.h"
#include "thick_line.h"

namespace vuv::frame {
namespace {

void call_drv_arc(driver& d, const uint16_t* args, slot_result&) {
    lines::drv_arc(d, int_arg(args, 0), int_arg(args, 1), int_arg(args, 2), int_arg(args, 3),
                   int_arg(args, 4), int_arg(args, 5), int_arg(args, 6), int_arg(args, 7));
}

void call_drv_oval(driver& d, const uint16_t* args, slot_result&) {
    lines::drv_oval(d, int_arg(args, 0), int_arg(args, 1), int_arg(args, 2), int_arg(args, 3), args[4]);
}

void call_drv_oval_rel(driver& d, const uint16_t* args, slot_result&) {
    lines::drv_oval_rel(d, int_arg(args, 0), int_arg(args, 1), int_arg(args, 2), int_arg(args, 3),
                        args[4]);
}

void call_drv_thick_line(driver& d, const uint16_t* args, slot_result&) {
    lines::drv_thick_line(d, int_arg(args, 0), int_arg(args, 1), int_arg(args, 2), int_arg(args, 3),
                          args[4], args[5]);
}

void call_drv_thick_line_rel(driver& d, const uint16_t* args, slot_result&) {
    lines::drv_thick_line_rel(d, int_arg(args, 0), int_arg(args, 1), args[2], args[3]);
}

} // namespace

const slot_binding shape_slots[] = {
    {17, drawing<call_drv_arc>},
    {21, drawing<call_drv_oval>},
    {22, drawing<call_drv_oval_rel>},
    {41, drawing<call_drv_thick_line>},
    {42, drawing<call_drv_thick_line_rel>},
    {end_of_slots, nullptr},
};

} // namespace vuv::frame
