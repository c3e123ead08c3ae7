// The dispatch table's slots and the handshake.
#include "dispatch.h"

#include "../driver.h"
#include "../hw.h"
#include "image_layout.h"

namespace vuv::frame {

const slot_desc slot_table[slot_count] = {
#define VUV_SLOT(number, name, words) {#name, words},
#include "slots.def"
#undef VUV_SLOT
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
