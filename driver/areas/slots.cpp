// Slots of the areas subsystem.
#include "../frame/dispatch.h"

#include "../driver.h"
#include "cursor.h"
#include "raster_image.h"
#include "rect.h"
#include "screen_area.h"

namespace vuv::frame {

void slots::drv_cursor(driver& d, const uint16_t* args, slot_result&) {
    areas::drv_cursor(d, args[0], int_arg(args, 1), int_arg(args, 2));
}

void slots::drv_set_cursor_style(driver& d, const uint16_t* args, slot_result&) {
    areas::drv_set_cursor_style(d, args[0], int_arg(args, 1));
}

void slots::drv_raster_image(driver& d, const uint16_t* args, slot_result&) {
    // The far pointer takes words 0 and 1, so the next argument is word 2, and the caller must
    // supply nine words, 0 to 8.
    areas::drv_raster_image(d, ptr_arg(args, 0), args[2], args[3], int_arg(args, 4),
                            int_arg(args, 5), args[6], args[7], args[8]);
}

void slots::drv_clear_rect(driver& d, const uint16_t* args, slot_result&) {
    // Corners travel as signed words: 0xFFFB arrives as world coordinate -5, not 65531.
    areas::drv_clear_rect(d, int_arg(args, 0), int_arg(args, 1), int_arg(args, 2), int_arg(args, 3));
}

void slots::drv_fill_rect(driver& d, const uint16_t* args, slot_result&) {
    areas::drv_fill_rect(d, int_arg(args, 0), int_arg(args, 1), int_arg(args, 2), int_arg(args, 3));
}

void slots::drv_invert_rect(driver& d, const uint16_t* args, slot_result&) {
    areas::drv_invert_rect(d, int_arg(args, 0), int_arg(args, 1), int_arg(args, 2), int_arg(args, 3));
}

void slots::drv_save_area(driver& d, const uint16_t* args, slot_result&) {
    // Pixels here, not world units. An x1 of 13 saves from column 8, its byte's first pixel; -5
    // rounds down to -8 and is then raised to 0.
    areas::drv_save_area(d, int_arg(args, 0), int_arg(args, 1), int_arg(args, 2), int_arg(args, 3));
}

void slots::drv_restore_area(driver& d, const uint16_t*, slot_result&) {
    // Needs no arguments, since place and size come from the record the last save left; with
    // nothing saved it returns without touching the screen.
    areas::drv_restore_area(d);
}

} // namespace vuv::frame
