// The door on a genuine real-mode PC: IN/OUT, segment-override moves and
// software interrupts. Compiled only for the 16-bit target; the native
// build carries the same calls through the simulated PC instead.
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

uint8_t peek8(uint16_t seg, uint16_t off) {
    uint8_t v;
    asm volatile("movw %1, %%es\n\tmovb %%es:(%2), %0" : "=q"(v) : "r"(seg), "b"(off) : "memory");
    return v;
}

uint16_t peek16(uint16_t seg, uint16_t off) {
    uint16_t v;
    asm volatile("movw %1, %%es\n\tmovw %%es:(%2), %0" : "=r"(v) : "r"(seg), "b"(off) : "memory");
    return v;
}

void poke8(uint16_t seg, uint16_t off, uint8_t value) {
    asm volatile("movw %0, %%es\n\tmovb %2, %%es:(%1)" : : "r"(seg), "b"(off), "q"(value) : "memory");
}

void poke16(uint16_t seg, uint16_t off, uint16_t value) {
    asm volatile("movw %0, %%es\n\tmovw %2, %%es:(%1)" : : "r"(seg), "b"(off), "r"(value) : "memory");
}

void fill16(uint16_t seg, uint16_t off, uint16_t value, uint16_t count) {
    asm volatile("movw %0, %%es\n\tcld\n\trep stosw"
                 : "+r"(seg), "+D"(off), "+c"(count)
                 : "a"(value)
                 : "memory");
}

void move8(uint16_t dst_seg, uint16_t dst_off, uint16_t src_seg, uint16_t src_off, uint16_t count) {
    asm volatile("pushw %%ds\n\tmovw %0, %%es\n\tmovw %1, %%ds\n\tcld\n\trep movsb\n\tpopw %%ds"
                 : "+r"(dst_seg), "+r"(src_seg), "+D"(dst_off), "+S"(src_off), "+c"(count)
                 :
                 : "memory");
}

namespace {

// DS and ES come from the record (through SI and DI, which none of the
// services the driver calls reads); the carry flag comes back.
template <uint8_t vector>
void call_interrupt(regs& r) {
    bool carry;
    uint16_t seg_ds = r.ds, seg_es = r.es;
    asm volatile(
        "pushw %%ds\n\t"
        "movw %%di, %%es\n\t"
        "movw %%si, %%ds\n\t"
        "int %[vec]\n\t"
        "popw %%ds"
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
