/*
 * Holds the 16-bit registers and the carry flag; the byte halves are computed from ax and bx on
 * demand, so they cannot fall out of step.
 */
#pragma once
#include <cstdint>

namespace pc {

// Registers as a software interrupt sees and returns them.
struct int_regs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, ds = 0, es = 0;
    bool carry = false;

    uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
    uint8_t al() const { return static_cast<uint8_t>(ax); }
    // Masking keeps al: ax 0x1234 with v 0x56 becomes 0x5634.
    void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
    void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
    uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
    void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
};

} // namespace pc
