// The board as the driver addresses it: screen geometry, register access,
// the banked frame buffer and the two plane-wise writes all drawing rests on.
//
// Layout: plane p occupies banks 0x20*p.. of 16 KB; a bank holds 64 rows of
// 256 bytes; pixel x of a row is byte x>>3, bit 7-(x&7). The window at
// B000 shows the bank selected in register 0x20 (or 0x22).
#pragma once
#include <cstdint>

#include "../hw.h"

namespace vuv {
struct driver;
}

namespace vuv::board {

constexpr uint16_t window_seg = 0xB000;
constexpr uint16_t port_index = 0x3B0;
constexpr uint16_t port_mode = 0x3B8;
constexpr uint16_t port_config = 0x3BF;
constexpr uint8_t reg_bank = 0x20;
constexpr uint8_t reg_bank_rmw = 0x22;
constexpr uint16_t bank_bytes = 0x4000;
constexpr uint16_t row_bytes = 256;

// The frame buffer every pixel address lies in: 256-byte rows (2048
// columns) and the 32 banks of one plane (2048 rows of 64 a bank). Pixels
// beyond are dropped by whoever computes them, never wrapped onto other
// rows, other planes or the other side of the screen.
constexpr int16_t frame_last_x = 2047;
constexpr int16_t frame_last_y = 2047;
constexpr bool in_frame(int32_t x, int32_t y) {
    return x >= 0 && x <= frame_last_x && y >= 0 && y <= frame_last_y;
}

// Geometry learned from the board; the built-in 1600 x 1280 until a board
// is accepted, and kept when a later probe refuses.
struct geometry {
    uint16_t board_present = 0;
    uint16_t max_x = 1599;
    uint16_t bytes_per_row = 200;
    uint16_t max_y = 1279;
    uint16_t max_dim = 1600;
    uint16_t plane_count = 0;
};

// The pixel address record, and the one cursor every walk over the frame
// buffer steps (the fb_address of Linux's banked frame buffers): the bank,
// the offset in the 16 KB window and the pixel's bit, set by address_pixel
// and then moved a row or a pixel at a time. x and y stay the pixel that
// was addressed.
struct pixel_address {
    uint16_t x = 0;
    uint16_t y = 0;
    uint8_t bank = 0;
    uint16_t offset = 0;
    uint8_t mask = 0x80;

    // One row down (s > 0) or up; true when that enters the neighbouring
    // bank. Below row 63 the offset reaches the window's end, above row 0 it
    // wraps high: either way it comes back to the same column of that bank.
    // Always inline, so that a walk keeps its cursor in registers (and the
    // compiler sees, for one, that an even offset stays even).
    [[gnu::always_inline]] bool step_row(int16_t s) {
        offset = static_cast<uint16_t>(offset + (s > 0 ? row_bytes : -row_bytes));
        if (offset < bank_bytes) return false;
        bank = static_cast<uint8_t>(bank + s);
        offset = static_cast<uint16_t>(offset & (bank_bytes - 1));
        return true;
    }

    // One pixel right (s > 0) or left, into the neighbouring byte when the
    // bit leaves this one.
    void step_bit(int16_t s) {
        if (s > 0) {
            mask = static_cast<uint8_t>(mask >> 1);
            if (mask == 0) {
                mask = 0x80;
                offset = static_cast<uint16_t>(offset + 1);
            }
        } else {
            mask = static_cast<uint8_t>(mask << 1);
            if (mask == 0) {
                mask = 0x01;
                offset = static_cast<uint16_t>(offset - 1);
            }
        }
    }

    // Whether the next step_bit(s) leaves this byte.
    bool last_bit(int16_t s) const { return mask == (s > 0 ? 0x01 : 0x80); }

    // Pixel (x, y): what address_pixel sets.
    void address(uint16_t px, uint16_t py) {
        x = px;
        y = py;
        bank = static_cast<uint8_t>(py >> 6);
        // Masking both parts keeps every address inside the 16 KB bank.
        offset = static_cast<uint16_t>(((py & 63) << 8) + ((px >> 3) & 0xFF));
        mask = static_cast<uint8_t>(0x80 >> (px & 7));
    }
};

// The bank of plane p that shows what `bank` shows in plane 0. (Bank
// numbers are eight bits: plane 8 would be plane 0 again.)
constexpr uint8_t plane_bank(uint8_t bank, uint16_t p) { return static_cast<uint8_t>(bank + 0x20 * p); }

enum : uint8_t { mode_set = 0, mode_xor = 1, mode_clear = 3 };

// Plane writes apply these; only the colour and mode operations change them.
struct plane_state {
    uint8_t mask = 0xFF;   // bit 3-p enables plane p
    uint8_t drawing_mode = mode_set;
};

// Register access: two discarded reads of 0x3B0 before every access.
void write_reg(uint8_t index, uint8_t value);
uint8_t read_reg(uint8_t index);
// Reads the register and writes back the word as read, with only the value
// byte changed to (value & and_mask) | or_mask.
void update_reg(uint8_t index, uint8_t and_mask, uint8_t or_mask);

#if defined(VUV_REAL_MODE)
// A call in the genuine image, which keeps its code small.
void address_pixel(driver& d, uint16_t x, uint16_t y);
#else
// Inline in the native build, where a pixel's call costs more than its body.
// (A template on the driver type so that this header need not see it.)
template <typename Driver>
[[gnu::always_inline]] inline void address_pixel(Driver& d, uint16_t x, uint16_t y) {
    d.pix.address(x, y);
}
#endif
void select_bank(driver& d);
void write_pixel_planes(driver& d);
void write_byte_planes(driver& d, uint16_t offset, uint8_t m);
// write_byte_planes(d, offset + i, m) for each byte i, m that
// each_byte(g) hands g(i, m), in that order (see below).
template <typename Driver, typename EachByte>
void write_row_planes(Driver& d, const uint16_t& offset, EachByte each_byte);
// write_byte_planes(d, offset, m) for each window offset and mask that
// each_byte(g) hands g(offset, m), in that order, all in the bank d.pix
// names when it is called: a column or a steep line's stretch of one bank.
// d.pix.bank stays that bank while each_byte hands bytes; it may step on
// (to the next bank) after the last.
template <typename Driver, typename EachByte>
void write_run_planes(Driver& d, EachByte each_byte);

// f(op), where op(byte, m) is the byte combined with mask m under the
// drawing mode: set ORs m in, xor flips it, clear takes it out, any other
// mode leaves the byte as it was. The mode is looked at once here, not
// again for every plane of every byte.
template <typename F>
inline void with_mode(uint8_t mode, F f) {
    switch (mode) {
    case mode_set: return f([](uint8_t b, uint8_t m) { return static_cast<uint8_t>(b | m); });
    case mode_xor: return f([](uint8_t b, uint8_t m) { return static_cast<uint8_t>(b ^ m); });
    case mode_clear: return f([](uint8_t b, uint8_t m) { return static_cast<uint8_t>(b & ~m); });
    default: return f([](uint8_t b, uint8_t) { return b; });
    }
}

#if defined(VUV_REAL_MODE)
// The genuine image makes it a call a byte: that is fewer bytes of code,
// which it keeps resident, than the planes of a row inline.
template <typename Driver, typename EachByte>
inline void write_row_planes(Driver& d, const uint16_t& offset, EachByte each_byte) {
    each_byte([&](uint16_t i, uint8_t m) { write_byte_planes(d, static_cast<uint16_t>(offset + i), m); });
}
template <typename Driver, typename EachByte>
inline void write_run_planes(Driver& d, EachByte each_byte) {
    each_byte([&](uint16_t off, uint8_t m) { write_byte_planes(d, off, m); });
}
#else
// The native door takes the row's plane writes in one go: for every byte
// the same settle, bank writes and byte as write_byte_planes makes. The
// settle before each byte, which the door may count instead:
struct row_settle {
    static constexpr unsigned port_reads = 2;
    void operator()() const {
        (void)hw::in8(port_index);
        (void)hw::in8(port_index);
    }
};
template <typename Driver, typename EachByte>
inline void write_run_planes(Driver& d, EachByte each_byte) {
    const uint8_t planes = d.planes.mask;
    const uint8_t bank = d.pix.bank;
    with_mode(d.planes.drawing_mode, [&](auto op) {
        hw::modify8_planes_run(
            port_index, reg_bank, bank, planes, window_seg,
            [&](auto byte) {
                // As write_byte_planes keeps every byte in the window.
                each_byte([&](uint16_t off, uint8_t m) { byte(static_cast<uint16_t>(off & 0x7FFF), m); });
            },
            op, row_settle{});
    });
}
template <typename Driver, typename EachByte>
inline void write_row_planes(Driver& d, const uint16_t& offset, EachByte each_byte) {
    write_run_planes(d, [&](auto byte) {
        each_byte([&](uint16_t i, uint8_t m) { byte(static_cast<uint16_t>(offset + i), m); });
    });
}
#endif

} // namespace vuv::board

namespace vuv::board {

// When a walk selects the next bank: just before the first row that lies
// in it, or as soon as a row ends on a bank boundary. The band capture steps
// on at the boundary even after its last row, and the board counts that
// selection, so it keeps doing so.
enum class bank_step : uint8_t { before_next_row, at_boundary };

// Visits `rows` frame-buffer rows in each of `planes` planes, starting at
// window offset `offset` of bank `bank` in plane 0: one bank selection per
// plane and one more at each 64-row boundary (see bank_step for which).
// per_row(plane, row, offset) then reads or writes the row in the window.
// (A template on the driver type so that this header need not see it.)
// The offset is one address_pixel gave (inside the bank). The walk steps a
// cursor of its own, which the compiler may keep in registers, and leaves
// the bank it selected last in the driver's pixel address.
template <typename Driver, typename F>
void walk_plane_rows(Driver& d, uint8_t bank, uint16_t offset, uint16_t rows, uint16_t planes, F per_row,
                     bank_step step = bank_step::before_next_row) {
    for (uint16_t p = 0; p < planes; ++p) {
        pixel_address at;
        at.bank = plane_bank(bank, p);
        at.offset = offset;
        d.pix.bank = at.bank;
        select_bank(d);
        bool due = false;   // the row just stepped to lies in the next bank
        for (uint16_t r = 0; r < rows; ++r) {
            if (due) {
                d.pix.bank = at.bank;
                select_bank(d);
            }
            per_row(p, r, at.offset);
            due = at.step_row(1);
            if (due && step == bank_step::at_boundary) {
                d.pix.bank = at.bank;
                select_bank(d);
                due = false;
            }
        }
    }
}

} // namespace vuv::board
