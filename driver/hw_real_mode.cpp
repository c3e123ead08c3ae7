// The door on a genuine real-mode PC: IN/OUT, segment-override moves and
// software interrupts. Compiled only for the 16-bit target; the native
// build carries the same calls through the simulated PC instead.
//
// The compiler's 16-bit code takes ES = DS for granted (it inlines REP STOS
// and REP MOVS on its own data), so far accesses go through FS, and the few
// places that need ES put it back before they return.
//
// Memory is touched a byte or an aligned word at a time: an unaligned word
// on the ISA bus is two cycles, and the board counts bytes, not requests.
#include "hw.h"

#if defined(__i386__) && defined(VUV_REAL_MODE)

namespace vuv::hw {

uint8_t in8(uint16_t port) {
    uint8_t v;
    asm volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
    return v;
}

uint16_t in16(uint16_t port) {
    uint16_t v;
    asm volatile("inw %1, %0" : "=a"(v) : "Nd"(port));
    return v;
}

void out8(uint16_t port, uint8_t value) { asm volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }
void out16(uint16_t port, uint16_t value) { asm volatile("outw %0, %1" : : "a"(value), "Nd"(port)); }

// The offset goes in BX so the access uses 16-bit addressing and wraps
// inside its segment, as the segment:offset pair says.
uint8_t peek8(uint16_t seg, uint16_t off) {
    uint8_t v;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%%bx), %0" : "=q"(v) : "r"(seg), "b"(off) : "memory");
    return v;
}

void poke8(uint16_t seg, uint16_t off, uint8_t value) {
    asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%%bx)" : : "r"(seg), "b"(off), "q"(value) : "memory");
}

uint16_t peek16(uint16_t seg, uint16_t off) {
    if ((off & 1) != 0) {
        return static_cast<uint16_t>(peek8(seg, off) | (peek8(seg, static_cast<uint16_t>(off + 1)) << 8));
    }
    uint16_t v;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%%bx), %0" : "=r"(v) : "r"(seg), "b"(off) : "memory");
    return v;
}

void poke16(uint16_t seg, uint16_t off, uint16_t value) {
    if ((off & 1) != 0) {
        poke8(seg, off, static_cast<uint8_t>(value));
        poke8(seg, static_cast<uint16_t>(off + 1), static_cast<uint8_t>(value >> 8));
        return;
    }
    asm volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%%bx)" : : "r"(seg), "b"(off), "r"(value) : "memory");
}

void fill16(uint16_t seg, uint16_t off, uint16_t value, uint16_t count) {
    if ((off & 1) != 0) {
        for (uint16_t i = 0; i < count; ++i, off = static_cast<uint16_t>(off + 2)) poke16(seg, off, value);
        return;
    }
    // DI and CX as 16-bit registers: REP STOSW walks DI and wraps in the segment.
    asm volatile("pushw %%es\n\tmovw %w0, %%es\n\tcld\n\trep stosw\n\tpopw %%es"
                 : "+r"(seg), "+D"(off), "+c"(count)
                 : "a"(value)
                 : "memory");
}

void move8(uint16_t dst_seg, uint16_t dst_off, uint16_t src_seg, uint16_t src_off, uint16_t count) {
    asm volatile(
        "pushw %%es\n\tpushw %%ds\n\t"
        "movw %w0, %%es\n\tmovw %w1, %%ds\n\t"
        "cld\n\trep movsb\n\t"
        "popw %%ds\n\tpopw %%es"
        : "+r"(dst_seg), "+r"(src_seg), "+D"(dst_off), "+S"(src_off), "+c"(count)
        :
        : "memory");
}

namespace {

// DS and ES come from the record (through SI and DI, which none of the
// services the driver calls reads); the carry flag comes back. Both
// segment registers are the driver's own again afterwards, and EBP is kept
// by hand: some video BIOSes lose BP in their mode services.
template <uint8_t vector>
void call_interrupt(regs& r) {
    bool carry;
    uint16_t seg_ds = r.ds, seg_es = r.es;
    asm volatile(
        "pushl %%ebp\n\t"
        "pushw %%es\n\t"
        "pushw %%ds\n\t"
        "movw %%di, %%es\n\t"
        "movw %%si, %%ds\n\t"
        "int %[vec]\n\t"
        "popw %%ds\n\t"
        "popw %%es\n\t"
        "popl %%ebp"
        : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(seg_ds), "+D"(seg_es), "=@ccc"(carry)
        : [vec] "i"(vector)
        : "memory");
    r.carry = carry;
}

} // namespace

void int21(regs& r) { call_interrupt<0x21>(r); }
void int10(regs& r) { call_interrupt<0x10>(r); }

void spin(uint32_t iterations) {
    for (uint32_t i = 0; i < iterations; ++i) {
        asm volatile("" ::: "memory");   // an empty turn the compiler must keep
    }
}

} // namespace vuv::hw

#endif
