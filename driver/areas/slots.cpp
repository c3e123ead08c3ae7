// Slots of the areas subsystem.
#include "../frame/dispatch.h"

#include "../driver.h"
#include "cursor.h"
#include "raster_image.h"
#include "rect.h"
#include "screen_area.h"

namespace vuv::frame {
namespace {

void call_drv_cursor(driver& d, const uint16_t* args, slot_result&) {
    areas::drv_cursor(d, args[0], int_arg(args, 1), int_arg(args, 2));
}

void call_drv_set_cursor_style(driver& d, const uint16_t* args, slot_result&) {
    areas::drv_set_cursor_style(d, args[0], int_arg(args, 1));
}

void call_drv_raster_image(driver& d, const uint16_t* args, slot_result&) {
    areas::drv_raster_image(d, ptr_arg(args, 0), args[2], args[3], int_arg(args, 4),
                            int_arg(args, 5), args[6], args[7], args[8]);
}

void call_drv_clear_rect(driver& d, const uint16_t* args, slot_result&) {
    areas::drv_clear_rect(d, int_arg(args, 0), int_arg(args, 1), int_arg(args, 2), int_arg(args, 3));
}

void call_drv_fill_rect(driver& d, const uint16_t* args, slot_result&) {
    areas::drv_fill_rect(d, int_arg(args, 0), int_arg(args, 1), int_arg(args, 2), int_arg(args, 3));
}

void call_drv_invert_rect(driver& d, const uint16_t* args, slot_result&) {
    areas::drv_invert_rect(d, int_arg(args, 0), int_arg(args, 1), int_arg(args, 2), int_arg(args, 3));
}

void call_drv_save_area(driver& d, const uint16_t* args, slot_result&) {
    areas::drv_save_area(d, int_arg(args, 0), int_arg(args, 1), int_arg(args, 2), int_arg(args, 3));
}

void call_drv_restore_area(driver& d, const uint16_t*, slot_result&) {
    areas::drv_restore_area(d);
}

} // namespace

const slot_binding areas_slots[] = {
    {13, call_drv_cursor},
    {14, call_drv_set_cursor_style},
    {32, drawing<call_drv_raster_image>},
    {43, drawing<call_drv_clear_rect>},
    {44, drawing<call_drv_fill_rect>},
    {45, drawing<call_drv_invert_rect>},
    {49, call_drv_save_area},
    {50, drawing<call_drv_restore_area>},
    {end_of_slots, nullptr},
};

} // namespace vuv::frame
