// Slots of the text subsystem.
#include "../frame/dispatch.h"

#include "../driver.h"
#include "banner.h"
#include "cell_text.h"
#include "sized_text.h"

namespace vuv::frame {
namespace {

using text::host_string;

void call_drv_show_banner(driver& d, const uint16_t*, slot_result&) { text::drv_show_banner(d); }

// max_index, string, x, y
void call_drv_text_cstr(driver& d, const uint16_t* a, slot_result&) {
    text::drv_text_cstr(d, int_arg(a, 0), ptr_arg(a, 1), int_arg(a, 3), int_arg(a, 4));
}
void call_drv_text_cstr_rel(driver& d, const uint16_t* a, slot_result&) {
    text::drv_text_cstr_rel(d, int_arg(a, 0), ptr_arg(a, 1), int_arg(a, 3), int_arg(a, 4));
}

// max_index, string, x, y, size
void call_drv_sized_text_cstr(driver& d, const uint16_t* a, slot_result&) {
    text::drv_sized_text_cstr(d, int_arg(a, 0), ptr_arg(a, 1), int_arg(a, 3), int_arg(a, 4),
                              int_arg(a, 5));
}
void call_drv_sized_text_cstr_rel(driver& d, const uint16_t* a, slot_result&) {
    text::drv_sized_text_cstr_rel(d, int_arg(a, 0), ptr_arg(a, 1), int_arg(a, 3), int_arg(a, 4),
                                  int_arg(a, 5));
}

// string, x, y
void call_drv_text(driver& d, const uint16_t* a, slot_result&) {
    text::drv_text(d, host_string(ptr_arg(a, 0)), int_arg(a, 2), int_arg(a, 3));
}
void call_drv_text_rel(driver& d, const uint16_t* a, slot_result&) {
    text::drv_text_rel(d, host_string(ptr_arg(a, 0)), int_arg(a, 2), int_arg(a, 3));
}

// string, x, y, size
void call_drv_sized_text(driver& d, const uint16_t* a, slot_result&) {
    text::drv_sized_text(d, host_string(ptr_arg(a, 0)), int_arg(a, 2), int_arg(a, 3),
                         int_arg(a, 4));
}
void call_drv_sized_text_rel(driver& d, const uint16_t* a, slot_result&) {
    text::drv_sized_text_rel(d, host_string(ptr_arg(a, 0)), int_arg(a, 2), int_arg(a, 3),
                             int_arg(a, 4));
}

} // namespace

const slot_binding text_slots[] = {
    {5, drawing<call_drv_show_banner>},
    {33, drawing<call_drv_text_cstr>},
    {34, drawing<call_drv_text_cstr_rel>},
    {35, drawing<call_drv_sized_text_cstr>},
    {36, drawing<call_drv_sized_text_cstr_rel>},
    {37, drawing<call_drv_text>},
    {38, drawing<call_drv_text_rel>},
    {39, drawing<call_drv_sized_text>},
    {40, drawing<call_drv_sized_text_rel>},
    {end_of_slots, nullptr},
};

} // namespace vuv::frame
