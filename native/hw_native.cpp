// driver/hw.h carried by the simulated PC.
#include <string>

#include "driver/hw.h"
#include "native/runtime.h"

namespace vuv::hw {
namespace {

pc::machine& machine(uint64_t ops = 1) {
    native::door_context& c = native::current_door();
    if (c.machine == nullptr) throw pc::call_error("the driver used its door outside a call");
    c.stats->operations += ops;
    if (c.budget != 0 && c.stats->operations > c.budget) {
        throw pc::call_error("the call exceeded its bound of " + std::to_string(c.budget) +
                             " door operations (hung?)");
    }
    return *c.machine;
}

pc::int_regs to_pc(const regs& r) {
    pc::int_regs p;
    p.ax = r.ax; p.bx = r.bx; p.cx = r.cx; p.dx = r.dx;
    p.si = r.si; p.di = r.di; p.ds = r.ds; p.es = r.es; p.carry = r.carry;
    return p;
}

void from_pc(const pc::int_regs& p, regs& r) {
    r.ax = p.ax; r.bx = p.bx; r.cx = p.cx; r.dx = p.dx;
    r.si = p.si; r.di = p.di; r.ds = p.ds; r.es = p.es; r.carry = p.carry;
}

} // namespace

uint8_t in8(uint16_t port) { return machine().io.in8(port); }
uint16_t in16(uint16_t port) { return machine().io.in16(port); }
void out8(uint16_t port, uint8_t value) { machine().io.out8(port, value); }
void out16(uint16_t port, uint16_t value) { machine().io.out16(port, value); }

uint8_t peek8(uint16_t seg, uint16_t off) { return machine().mem.read8(seg, off); }
uint16_t peek16(uint16_t seg, uint16_t off) { return machine().mem.read16(seg, off); }
void poke8(uint16_t seg, uint16_t off, uint8_t value) { machine().mem.write8(seg, off, value); }
void poke16(uint16_t seg, uint16_t off, uint16_t value) { machine().mem.write16(seg, off, value); }

void fill16(uint16_t seg, uint16_t off, uint16_t value, uint16_t count) {
    pc::memory& mem = machine(count).mem;
    for (uint16_t i = 0; i < count; ++i) {
        mem.write16(seg, off, value);
        off = static_cast<uint16_t>(off + 2);
    }
}

void move8(uint16_t dst_seg, uint16_t dst_off, uint16_t src_seg, uint16_t src_off, uint16_t count) {
    pc::memory& mem = machine(count).mem;
    for (uint16_t i = 0; i < count; ++i) {
        mem.write8(dst_seg, dst_off, mem.read8(src_seg, src_off));
        dst_off = static_cast<uint16_t>(dst_off + 1);
        src_off = static_cast<uint16_t>(src_off + 1);
    }
}

void int21(regs& r) {
    pc::machine& m = machine();
    ++native::current_door().stats->interrupts;
    pc::int_regs p = to_pc(r);
    m.dos.int21(p);
    from_pc(p, r);
}

void int10(regs& r) {
    pc::machine& m = machine();
    ++native::current_door().stats->interrupts;
    pc::int_regs p = to_pc(r);
    m.bios.int10(p);
    from_pc(p, r);
}

void spin(uint32_t iterations) {
    machine();
    native::current_door().stats->spin_iterations += iterations;
}

} // namespace vuv::hw
