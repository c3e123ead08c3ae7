// Slots of the frame subsystem: session, drawing state, colours and modes.
#include "dispatch.h"

#include "../driver.h"
#include "colors.h"
#include "drawing_state.h"
#include "session.h"

namespace vuv::frame {
namespace {

void call_drv_open(driver& d, const uint16_t* a, slot_result& r) {
    r.ax = drv_open(d, ptr_arg(a, 0), a[2], ptr_arg(a, 3));
}
void call_drv_close(driver& d, const uint16_t*, slot_result&) { drv_close(d); }
void call_drv_alloc(driver& d, const uint16_t* a, slot_result& r) {
    r.ax = drv_alloc(d, ptr_arg(a, 0), a[2], ptr_arg(a, 3));
}
void call_drv_free(driver& d, const uint16_t*, slot_result&) { drv_free(d); }
void call_drv_get_work_buffer(driver& d, const uint16_t*, slot_result& r) {
    const far_ptr p = drv_get_work_buffer(d);
    r.ax = p.off;
    r.dx = p.seg;
}
void call_drv_get_extent(driver& d, const uint16_t* a, slot_result&) {
    drv_get_extent(d, ptr_arg(a, 0), ptr_arg(a, 2));
}
void call_drv_get_color(driver& d, const uint16_t*, slot_result& r) { r.ax = drv_get_color(d); }
void call_drv_set_color(driver& d, const uint16_t* a, slot_result&) { drv_set_color(d, a[0]); }
void call_drv_get_scale(driver& d, const uint16_t*, slot_result& r) { r.ax = drv_get_scale(d); }
void call_drv_set_scale(driver& d, const uint16_t* a, slot_result&) { drv_set_scale(d, a[0]); }
void call_drv_set_window(driver& d, const uint16_t* a, slot_result&) {
    drv_set_window(d, int_arg(a, 0), int_arg(a, 1), int_arg(a, 2), int_arg(a, 3));
}
void call_drv_set_offset(driver& d, const uint16_t* a, slot_result&) { drv_set_offset(d, a[0], a[1]); }
void call_drv_save_state(driver& d, const uint16_t*, slot_result&) { drv_save_state(d); }
void call_drv_restore_state(driver& d, const uint16_t*, slot_result&) { drv_restore_state(d); }
// Three words, ignored: the slot exists so the table has no hole.
void call_drv_reserved_18(driver&, const uint16_t*, slot_result&) {}
void call_drv_move_to(driver& d, const uint16_t* a, slot_result&) { drv_move_to(d, int_arg(a, 0), int_arg(a, 1)); }
void call_drv_move_rel(driver& d, const uint16_t* a, slot_result&) { drv_move_rel(d, int_arg(a, 0), int_arg(a, 1)); }
void call_drv_set_xor_all(driver& d, const uint16_t*, slot_result&) { drv_set_xor_all(d); }
void call_drv_set_normal_mode(driver& d, const uint16_t*, slot_result&) { drv_set_normal_mode(d); }
void call_drv_set_xor_mode(driver& d, const uint16_t*, slot_result&) { drv_set_xor_mode(d); }

} // namespace

const slot_binding frame_slots[] = {
    {0, call_drv_open},
    {1, call_drv_close},
    {2, call_drv_alloc},
    {3, call_drv_free},
    {4, call_drv_get_work_buffer},
    {6, call_drv_get_extent},
    {7, call_drv_get_color},
    {8, call_drv_set_color},
    {9, call_drv_get_scale},
    {10, call_drv_set_scale},
    {11, call_drv_set_window},
    {12, call_drv_set_offset},
    {15, call_drv_save_state},
    {16, call_drv_restore_state},
    {18, call_drv_reserved_18},
    {30, call_drv_move_to},
    {31, call_drv_move_rel},
    {46, call_drv_set_xor_all},
    {47, call_drv_set_normal_mode},
    {48, call_drv_set_xor_mode},
    {end_of_slots, nullptr},
};

} // namespace vuv::frame
