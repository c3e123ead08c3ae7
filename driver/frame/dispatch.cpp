// The dispatch table's slots and the handshake.
#include "dispatch.h"

#include "../driver.h"
#include "../hw.h"
#include "image_layout.h"

namespace vuv::frame {

const slot_desc slot_table[slot_count] = {
#define VUV_SLOT(number, name, words, guard) {#name, words},
#include "slots.def"
#undef VUV_SLOT
};

namespace {

// A row's number is its place in the list: the host calls slot k through
// word k of the table, and the image's stub for it pushes k.
enum slot_place : unsigned {
#define VUV_SLOT(number, name, words, guard) place_##name,
#include "slots.def"
#undef VUV_SLOT
};
#define VUV_SLOT(number, name, words, guard)                                                          \
    static_assert(place_##name == number, "slots.def: " #name "'s number is not its place in the list"); \
    static_assert(words <= 16, "slots.def: " #name " has more argument words than a stub copies");
#include "slots.def"
#undef VUV_SLOT

enum class slot_guard : uint8_t { state, drawing };

struct slot_entry {
    slot_handler body;
    slot_guard guard;
};

const slot_entry slot_entries[slot_count] = {
#define VUV_SLOT(number, name, words, guard) {slots::name, slot_guard::guard},
#include "slots.def"
#undef VUV_SLOT
};

} // namespace

void call_slot(driver& d, unsigned k, const uint16_t* args, slot_result& r) {
    const slot_entry& e = slot_entries[k];
    if (e.guard == slot_guard::drawing && !planes_shown(d)) return;
    e.body(d, args, r);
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
