// Slots of the arcs, ovals and thick lines.
#include "../frame/dispatch.h"

#include "../driver.h"
#include "arc.h"
#include "oval.h"
#include "thick_line.h"

namespace vuv::frame {

void slots::drv_arc(driver& d, const uint16_t* args, slot_result&) {
    lines::drv_arc(d, int_arg(args, 0), int_arg(args, 1), int_arg(args, 2), int_arg(args, 3),
                   int_arg(args, 4), int_arg(args, 5), int_arg(args, 6), int_arg(args, 7));
}

// The fill word is passed on whole; drv_oval looks at its low byte alone, so 0x0100 still gives an
// outline.
void slots::drv_oval(driver& d, const uint16_t* args, slot_result&) {
    lines::drv_oval(d, int_arg(args, 0), int_arg(args, 1), int_arg(args, 2), int_arg(args, 3), args[4]);
}

void slots::drv_oval_rel(driver& d, const uint16_t* args, slot_result&) {
    lines::drv_oval_rel(d, int_arg(args, 0), int_arg(args, 1), int_arg(args, 2), int_arg(args, 3),
                        args[4]);
}

// Width and style stay unsigned, since a width of 40000 read as signed would turn negative. The
// line code sets the width's lowest bit, so 0 becomes 1 and 4 becomes 5.
void slots::drv_thick_line(driver& d, const uint16_t* args, slot_result&) {
    lines::drv_thick_line(d, int_arg(args, 0), int_arg(args, 1), int_arg(args, 2), int_arg(args, 3),
                          args[4], args[5]);
}

// Width and style sit at words 2 and 3, because the start is the current position and not an
// argument.
void slots::drv_thick_line_rel(driver& d, const uint16_t* args, slot_result&) {
    lines::drv_thick_line_rel(d, int_arg(args, 0), int_arg(args, 1), args[2], args[3]);
}

} // namespace vuv::frame
