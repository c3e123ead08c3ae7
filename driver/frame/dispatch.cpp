// The dispatch table's slots and the handshake.
#include "dispatch.h"

#include "../driver.h"
#include "../hw.h"
#include "image_layout.h"

namespace vuv::frame {

const slot_desc slot_table[slot_count] = {
    {"drv_open", 5},
    {"drv_close", 0},
    {"drv_alloc", 5},
    {"drv_free", 0},
    {"drv_get_work_buffer", 0},
    {"drv_show_banner", 0},
    {"drv_get_extent", 4},
    {"drv_get_color", 0},
    {"drv_set_color", 1},
    {"drv_get_scale", 0},
    {"drv_set_scale", 1},
    {"drv_set_window", 4},
    {"drv_set_offset", 2},
    {"drv_cursor", 3},
    {"drv_set_cursor_style", 2},
    {"drv_save_state", 0},
    {"drv_restore_state", 0},
    {"drv_arc", 8},
    {"drv_reserved_18", 3},
    {"drv_wide_line", 4},
    {"drv_wide_line_rel", 2},
    {"drv_oval", 5},
    {"drv_oval_rel", 5},
    {"drv_dashed_line", 4},
    {"drv_dashed_line_rel", 2},
    {"drv_dot_grid", 1},
    {"drv_dot_grid_ex", 3},
    {"drv_point_pattern", 3},
    {"drv_line", 4},
    {"drv_line_rel", 2},
    {"drv_move_to", 2},
    {"drv_move_rel", 2},
    {"drv_raster_image", 9},
    {"drv_text_cstr", 5},
    {"drv_text_cstr_rel", 5},
    {"drv_sized_text_cstr", 6},
    {"drv_sized_text_cstr_rel", 6},
    {"drv_text", 4},
    {"drv_text_rel", 4},
    {"drv_sized_text", 5},
    {"drv_sized_text_rel", 5},
    {"drv_thick_line", 6},
    {"drv_thick_line_rel", 4},
    {"drv_clear_rect", 4},
    {"drv_fill_rect", 4},
    {"drv_invert_rect", 4},
    {"drv_set_xor_all", 0},
    {"drv_set_normal_mode", 0},
    {"drv_set_xor_mode", 0},
    {"drv_save_area", 4},
    {"drv_restore_area", 0},
    {"drv_capture_band", 4},
};

namespace {

slot_handler find_in(const slot_binding* list, unsigned slot) {
    for (; list->slot != end_of_slots; ++list) {
        if (list->slot == slot) return list->handler;
    }
    return nullptr;
}

} // namespace

slot_handler find_slot(unsigned slot) {
    if (slot >= slot_count) return nullptr;
    const slot_binding* lists[] = {frame_slots, board_slots, lines_slots, shape_slots, text_slots, areas_slots};
    for (const slot_binding* list : lists) {
        if (slot_handler h = find_in(list, slot)) return h;
    }
    return nullptr;
}

uint16_t resident_paragraphs(const driver& d) {
    // The data segment's distance from the load segment comes from where the
    // loader actually put the image, the data length from the image layout.
    return image_layout::resident_paragraphs_for(u16(d.data_seg - d.code_seg));
}

uint16_t driver_entry(driver& d, far_ptr block) {
    constexpr uint16_t magic_quiet = 0xA55A;
    constexpr uint16_t magic_loud = 0xA55B;

    const uint16_t magic = hw::peek16(block.seg, u16(block.off + 6));
    if (magic == magic_quiet || magic == magic_loud) {
        hw::poke16(block.seg, u16(block.off + 8), 16);   // color_count
    }
    const uint16_t paragraphs = resident_paragraphs(d);
    if (magic != magic_quiet) {
        // Shrink the block we were loaded into; a refusal leaves it as it was.
        hw::regs r;
        r.ax = 0x4A00;
        r.bx = paragraphs;
        r.es = d.code_seg;
        hw::int21(r);

        hw::regs p;
        p.ax = 0x0900;
        p.ds = d.code_seg;
        p.dx = image_layout::banner_offset;
        hw::int21(p);
    }
    hw::poke16(block.seg, block.off, 13);                        // driver_code
    hw::poke16(block.seg, u16(block.off + 2), image_layout::table_offset);
    hw::poke16(block.seg, u16(block.off + 4), d.code_seg);
    return paragraphs;
}

} // namespace vuv::frame
