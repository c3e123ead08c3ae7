// The door's interrupts and delay on a genuine real-mode PC; the port and
// memory calls are inline in hw_real_mode.h. Compiled only for the 16-bit
// target; the native build carries the same calls through the simulated PC.
#include "hw.h"

#if defined(__i386__) && defined(VUV_REAL_MODE)

namespace vuv::hw {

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
