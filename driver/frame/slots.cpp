// Slots of the frame subsystem: session, drawing state, colours and modes.
#include "dispatch.h"

#include "../driver.h"
#include "colors.h"
#include "drawing_state.h"
#include "session.h"

namespace vuv::frame {

// Adapts the frame subsystem's functions to one common slot signature. Each wrapper picks its
// arguments out of the word array a, calls the function of the same name in frame, and puts a
// result, if there is one, into r. State lives in the driver passed through, none here. The
// frame:: prefix is needed: inside a member of slots the bare name would find the wrapper itself.
void slots::drv_open(driver& d, const uint16_t* a, slot_result& r) {
    r.ax = frame::drv_open(d, ptr_arg(a, 0), a[2], ptr_arg(a, 3));
}
void slots::drv_close(driver& d, const uint16_t*, slot_result&) { frame::drv_close(d); }
// Five argument words: a pointer in words 0 and 1, a plain word in 2, a second pointer in 3 and 4.
void slots::drv_alloc(driver& d, const uint16_t* a, slot_result& r) {
    r.ax = frame::drv_alloc(d, ptr_arg(a, 0), a[2], ptr_arg(a, 3));
}
void slots::drv_free(driver& d, const uint16_t*, slot_result&) { frame::drv_free(d); }
// The far pointer goes back as a register pair, offset in AX and segment in DX; both halves must
// be set.
void slots::drv_get_work_buffer(driver& d, const uint16_t*, slot_result& r) {
    const far_ptr p = frame::drv_get_work_buffer(d);
    r.ax = p.off;
    r.dx = p.seg;
}
// Two pointers of two words each, so the second starts at word 2; r is left as it came.
void slots::drv_get_extent(driver& d, const uint16_t* a, slot_result&) {
    frame::drv_get_extent(d, ptr_arg(a, 0), ptr_arg(a, 2));
}
void slots::drv_get_color(driver& d, const uint16_t*, slot_result& r) { r.ax = frame::drv_get_color(d); }
void slots::drv_set_color(driver& d, const uint16_t* a, slot_result&) { frame::drv_set_color(d, a[0]); }
void slots::drv_get_scale(driver& d, const uint16_t*, slot_result& r) { r.ax = frame::drv_get_scale(d); }
void slots::drv_set_scale(driver& d, const uint16_t* a, slot_result&) { frame::drv_set_scale(d, a[0]); }
void slots::drv_set_window(driver& d, const uint16_t* a, slot_result&) {
    frame::drv_set_window(d, int_arg(a, 0), int_arg(a, 1), int_arg(a, 2), int_arg(a, 3));
}
// Passed as raw unsigned words, unlike the window's edges, which go through int_arg.
void slots::drv_set_offset(driver& d, const uint16_t* a, slot_result&) { frame::drv_set_offset(d, a[0], a[1]); }
void slots::drv_save_state(driver& d, const uint16_t*, slot_result&) { frame::drv_save_state(d); }
void slots::drv_restore_state(driver& d, const uint16_t*, slot_result&) { frame::drv_restore_state(d); }
// Three words, ignored: the slot exists so the table has no hole.
void slots::drv_reserved_18(driver&, const uint16_t*, slot_result&) {}
void slots::drv_move_to(driver& d, const uint16_t* a, slot_result&) { frame::drv_move_to(d, int_arg(a, 0), int_arg(a, 1)); }
void slots::drv_move_rel(driver& d, const uint16_t* a, slot_result&) { frame::drv_move_rel(d, int_arg(a, 0), int_arg(a, 1)); }
void slots::drv_set_xor_all(driver& d, const uint16_t*, slot_result&) { frame::drv_set_xor_all(d); }
void slots::drv_set_normal_mode(driver& d, const uint16_t*, slot_result&) { frame::drv_set_normal_mode(d); }
void slots::drv_set_xor_mode(driver& d, const uint16_t*, slot_result&) { frame::drv_set_xor_mode(d); }

} // namespace vuv::frame
