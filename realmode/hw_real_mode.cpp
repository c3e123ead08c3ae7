// The door's interrupts, delay and odd-offset words on a genuine real-mode
// PC; the port and memory calls are inline in realmode/door.h. Compiled only
// for the 16-bit target; the native build carries the same calls through the
// simulated PC.
#include "driver/hw.h"

namespace vuv::hw {

namespace {

// DS and ES come from the record (through SI and DI, which none of the
// services the driver calls reads); the carry flag goes in as the record
// holds it and comes back. A service that leaves the flag alone (09h, for
// one) so answers with the record's carry, not whatever the code before
// the call happened to leave in the flags, the same whichever compiler
// or options built the driver. Both segment registers are the driver's own
// again afterwards, and EBP is kept by hand: some video BIOSes lose BP in
// their mode services.
template <uint8_t vector>
void call_interrupt(regs& r) {
    bool carry;
    uint16_t seg_ds = r.ds, seg_es = r.es;
    const uint16_t carry_in = r.carry ? 1 : 0;
    // BT first: its operand may lie on the stack, which the pushes move.
    asm volatile(
        "btw $0, %[cin]\n\t"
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
        : [vec] "i"(vector), [cin] "m"(carry_in)
        : "memory");
    r.carry = carry;
}

} // namespace

uint16_t peek16_odd(uint16_t seg, uint16_t off) {
    return static_cast<uint16_t>(peek8(seg, off) | (peek8(seg, static_cast<uint16_t>(off + 1)) << 8));
}

void poke16_odd(uint16_t seg, uint16_t off, uint16_t value) {
    poke8(seg, off, static_cast<uint8_t>(value));
    poke8(seg, static_cast<uint16_t>(off + 1), static_cast<uint8_t>(value >> 8));
}

void fill16_odd(uint16_t seg, uint16_t off, uint16_t value, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i, off = static_cast<uint16_t>(off + 2)) poke16_odd(seg, off, value);
}

void int21(regs& r) { call_interrupt<0x21>(r); }
void int10(regs& r) { call_interrupt<0x10>(r); }

void spin(uint32_t iterations) {
    for (uint32_t i = 0; i < iterations; ++i) {
        asm volatile("" ::: "memory");   // an empty turn the compiler must keep
    }
}

} // namespace vuv::hw
