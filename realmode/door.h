// The driver's door (driver/hw.h) on a genuine real-mode PC. The port and
// memory calls are inline: each is an instruction or two, and a call to one
// costs more than its body (the call's pushes and the spilled registers
// around it are stores, which an emulated 386 pays for dearly). The 16-bit
// build's include path alone makes this the door hw.h includes; the
// interrupts and the delay stay out of line in hw_real_mode.cpp.
//
// The compiler's 16-bit code takes ES = DS for granted (it inlines REP STOS
// and REP MOVS on its own data), so far accesses go through FS, and the few
// places that need ES put it back before they return.
//
// Memory is touched a byte or an aligned word at a time: an unaligned word
// on the ISA bus is two cycles, and the board counts bytes, not requests.
#pragma once

#include <cstdint>

#include "driver/hw.h"

// Inline whatever the optimiser's size rules say: a call would cost more
// bytes and far more time than the instruction it wraps.
#define VUV_DOOR_INLINE inline __attribute__((always_inline))

namespace vuv::hw {

VUV_DOOR_INLINE uint8_t in8(uint16_t port) {
    uint8_t v;
    asm volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
    return v;
}

VUV_DOOR_INLINE uint16_t in16(uint16_t port) {
    uint16_t v;
    asm volatile("inw %1, %0" : "=a"(v) : "Nd"(port));
    return v;
}

VUV_DOOR_INLINE void out8(uint16_t port, uint8_t value) { asm volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }
VUV_DOOR_INLINE void out16(uint16_t port, uint16_t value) { asm volatile("outw %0, %1" : : "a"(value), "Nd"(port)); }

// The offset goes in BX so the access uses 16-bit addressing and wraps
// inside its segment, as the segment:offset pair says.
VUV_DOOR_INLINE uint8_t peek8(uint16_t seg, uint16_t off) {
    uint8_t v;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%%bx), %0" : "=q"(v) : "r"(seg), "b"(off) : "memory");
    return v;
}

VUV_DOOR_INLINE void poke8(uint16_t seg, uint16_t off, uint8_t value) {
    asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%%bx)" : : "r"(seg), "b"(off), "q"(value) : "memory");
}

// A word at an odd offset is two bytes; the driver's own words are
// aligned, so that rarer path stays out of line (hw_real_mode.cpp).
uint16_t peek16_odd(uint16_t seg, uint16_t off);
void poke16_odd(uint16_t seg, uint16_t off, uint16_t value);
void fill16_odd(uint16_t seg, uint16_t off, uint16_t value, uint16_t count);

VUV_DOOR_INLINE uint16_t peek16(uint16_t seg, uint16_t off) {
    if ((off & 1) != 0) return peek16_odd(seg, off);
    uint16_t v;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%%bx), %0" : "=r"(v) : "r"(seg), "b"(off) : "memory");
    return v;
}

VUV_DOOR_INLINE void poke16(uint16_t seg, uint16_t off, uint16_t value) {
    if ((off & 1) != 0) return poke16_odd(seg, off, value);
    asm volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%%bx)" : : "r"(seg), "b"(off), "r"(value) : "memory");
}

VUV_DOOR_INLINE void fill16(uint16_t seg, uint16_t off, uint16_t value, uint16_t count) {
    if ((off & 1) != 0) return fill16_odd(seg, off, value, count);
    // DI and CX as 16-bit registers: REP STOSW walks DI and wraps in the segment.
    asm volatile("pushw %%es\n\tmovw %w0, %%es\n\tcld\n\trep stosw\n\tpopw %%es"
                 : "+r"(seg), "+D"(off), "+c"(count)
                 : "a"(value)
                 : "memory");
}

VUV_DOOR_INLINE void move8(uint16_t dst_seg, uint16_t dst_off, uint16_t src_seg, uint16_t src_off, uint16_t count) {
    asm volatile(
        "pushw %%es\n\tpushw %%ds\n\t"
        "movw %w0, %%es\n\tmovw %w1, %%ds\n\t"
        "cld\n\trep movsb\n\t"
        "popw %%ds\n\tpopw %%es"
        : "+r"(dst_seg), "+r"(src_seg), "+D"(dst_off), "+S"(src_off), "+c"(count)
        :
        : "memory");
}

// A read-modify-write here is the two accesses it names.
template <typename F>
inline void modify8(uint16_t seg, uint16_t off, F f) {
    poke8(seg, off, f(peek8(seg, off)));
}

// The plane writes as the accesses they name, one plane after the other.
template <typename F, typename Settle>
VUV_DOOR_INLINE void modify8_planes(uint16_t port, uint8_t reg, uint8_t bank, uint8_t planes, uint16_t seg,
                                    uint16_t off, F f, Settle settle) {
    modify8_planes_in_turn(port, reg, bank, planes, seg, off, f, settle);
}

} // namespace vuv::hw

#undef VUV_DOOR_INLINE
