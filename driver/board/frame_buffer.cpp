// Register access, pixel addressing, bank selection and the two plane-wise
// writes that every drawing routine ends in.
#include "frame_buffer.h"

#include "../driver.h"
#include "../hw.h"

namespace vuv::board {
namespace {

// The board wants two reads of the index port before it takes a new
// access; their values mean nothing.
inline void settle() {
    (void)hw::in8(port_index);
    (void)hw::in8(port_index);
}

// settle() as the plane writes hand it to the door, which may count its
// two reads instead of making them (hw::modify8_planes).
struct settle_reads {
    static constexpr unsigned port_reads = 2;
    void operator()() const { settle(); }
};

inline uint16_t reg_word(uint8_t index, uint8_t value) {
    return static_cast<uint16_t>(index | (static_cast<uint16_t>(value) << 8));
}

// The word as the index port reads it back: index low, value high.
uint16_t read_reg_word(uint8_t index) {
    settle();
    hw::out8(port_index, index);
    return hw::in16(port_index);
}

// Callers step offsets themselves; whatever they pass, a write stays in the
// 32 KB window (B000:8000 up is ordinary memory, not ours).
inline uint16_t in_window(uint16_t off) { return static_cast<uint16_t>(off & 0x7FFF); }

} // namespace

void write_reg(uint8_t index, uint8_t value) {
    settle();
    hw::out16(port_index, reg_word(index, value));
}

uint8_t read_reg(uint8_t index) {
    return static_cast<uint8_t>(read_reg_word(index) >> 8);
}

void update_reg(uint8_t index, uint8_t and_mask, uint8_t or_mask) {
    const uint16_t word = read_reg_word(index);
    const uint8_t value = static_cast<uint8_t>(((word >> 8) & and_mask) | or_mask);
    // The index goes back as the port returned it, not as we asked for it.
    settle();
    hw::out16(port_index, static_cast<uint16_t>((word & 0x00FF) | (static_cast<uint16_t>(value) << 8)));
}

#if defined(VUV_REAL_MODE)
void address_pixel(driver& d, uint16_t x, uint16_t y) { d.pix.address(x, y); }
#endif

void select_bank(driver& d) { write_reg(reg_bank, d.pix.bank); }

// Both plane-wise writes keep what they need of the driver's state in
// locals, and their byte operation holds the mask by value: every byte
// they store could otherwise, for all the compiler knows, have changed it.
void write_pixel_planes(driver& d) {
    const uint16_t off = in_window(d.pix.offset);
    const uint8_t planes = d.planes.mask;
    const uint8_t bank = d.pix.bank;
    const uint8_t m = d.pix.mask;
    with_mode(d.planes.drawing_mode, [&](auto op) {
        // A settle before each plane's bank write; the read-modify-write
        // bank register: the byte read and written back belongs to the bank
        // it names.
        hw::modify8_planes(port_index, reg_bank_rmw, bank, planes, window_seg, off,
                           [op, m](uint8_t b) { return op(b, m); }, settle_reads{});
    });
}

void write_byte_planes(driver& d, uint16_t offset, uint8_t m) {
    offset = in_window(offset);
    const uint8_t planes = d.planes.mask;
    const uint8_t bank = d.pix.bank;
    // One settle covers the whole run of bank writes below.
    settle();
    with_mode(d.planes.drawing_mode, [&](auto op) {
        hw::modify8_planes(port_index, reg_bank, bank, planes, window_seg, offset,
                           [op, m](uint8_t b) { return op(b, m); });
    });
}

} // namespace vuv::board
