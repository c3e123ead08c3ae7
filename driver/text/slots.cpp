// Slots of the text subsystem.
#include "../frame/dispatch.h"

#include "../driver.h"
#include "banner.h"
#include "cell_text.h"
#include "sized_text.h"

namespace vuv::frame {

using text::host_string;

// Takes no argument words, so the argument pointer goes unnamed and unread.
void slots::drv_show_banner(driver& d, const uint16_t*, slot_result&) { text::drv_show_banner(d); }

// max_index, string, x, y
void slots::drv_text_cstr(driver& d, const uint16_t* a, slot_result&) {
    // A far pointer fills two argument words: the string takes 1 and 2, so x is word 3.
    text::drv_text_cstr(d, int_arg(a, 0), ptr_arg(a, 1), int_arg(a, 3), int_arg(a, 4));
}
// Here words 3 and 4 are offsets added to the current position, which moves even when the divisor
// rules out drawing.
void slots::drv_text_cstr_rel(driver& d, const uint16_t* a, slot_result&) {
    text::drv_text_cstr_rel(d, int_arg(a, 0), ptr_arg(a, 1), int_arg(a, 3), int_arg(a, 4));
}

// max_index, string, x, y, size
void slots::drv_sized_text_cstr(driver& d, const uint16_t* a, slot_result&) {
    // The string is copied at any divisor, since strokes can draw where cells cannot.
    text::drv_sized_text_cstr(d, int_arg(a, 0), ptr_arg(a, 1), int_arg(a, 3), int_arg(a, 4),
                              int_arg(a, 5));
}
void slots::drv_sized_text_cstr_rel(driver& d, const uint16_t* a, slot_result&) {
    text::drv_sized_text_cstr_rel(d, int_arg(a, 0), ptr_arg(a, 1), int_arg(a, 3), int_arg(a, 4),
                                  int_arg(a, 5));
}

// string, x, y
void slots::drv_text(driver& d, const uint16_t* a, slot_result&) {
    // The string is length-prefixed and read in place from host memory, bypassing the text buffer.
    text::drv_text(d, host_string(ptr_arg(a, 0)), int_arg(a, 2), int_arg(a, 3));
}
void slots::drv_text_rel(driver& d, const uint16_t* a, slot_result&) {
    text::drv_text_rel(d, host_string(ptr_arg(a, 0)), int_arg(a, 2), int_arg(a, 3));
}

// string, x, y, size
void slots::drv_sized_text(driver& d, const uint16_t* a, slot_result&) {
    // An empty string followed by 0xFF only arms the symbol set for the next character.
    text::drv_sized_text(d, host_string(ptr_arg(a, 0)), int_arg(a, 2), int_arg(a, 3),
                         int_arg(a, 4));
}
// The relative form has no such escape: an empty string still moves the position and clears the
// flag.
void slots::drv_sized_text_rel(driver& d, const uint16_t* a, slot_result&) {
    text::drv_sized_text_rel(d, host_string(ptr_arg(a, 0)), int_arg(a, 2), int_arg(a, 3),
                             int_arg(a, 4));
}

} // namespace vuv::frame
