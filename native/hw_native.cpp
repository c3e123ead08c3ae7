// driver/hw.h carried by the simulated PC: the long ways of the door (its
// short ways are inline in native/door.h), interrupts and pauses.
//
// The hang bound reads counters the machine keeps anyway, so no operation
// adds to a count of its own, and the guard costs nothing while it is off.
#include <string>

#include "driver/hw.h"
#include "native/door.h"
#include "native/write_guard.h"
#include "pc/cpu.h"
#include "pc/machine.h"

namespace vuv::hw {
namespace {

native::door_context& door() { return native::the_door; }

// The first use of the door under a context set up afresh.
[[gnu::noinline, gnu::cold]] void open_door() {
    native::door_context& c = door();
    if (c.machine == nullptr) throw pc::call_error("the driver used its door outside a call");
    c.board = &c.machine->board;
    c.ram = &c.machine->mem.ram_accesses();
    c.start = c.counted();
    c.limit = c.start + c.budget;
    if (c.guard == nullptr && c.budget == 0) {
        c.mem = &c.machine->mem;
        c.io = &c.machine->io;
        bool all = true;
        for (uint16_t p = pc::vuv_board::first_port; p <= pc::vuv_board::last_port; ++p) {
            all = all && c.io->device(p) == &c.machine->board;
        }
        c.vuv = all && !c.machine->board.port_trace_on() ? &c.machine->board : nullptr;
    }
}

[[gnu::noinline, gnu::cold]] void exceeded() {
    throw pc::call_error("the call exceeded its bound of " + std::to_string(door().budget) +
                         " door operations (hung?)");
}

// `items` is what the operation is about to add beyond one access, so a
// block move past the bound is stopped before it starts.
[[gnu::always_inline]] inline pc::machine& machine(uint64_t items = 1) {
    native::door_context& c = door();
    if (c.board == nullptr) [[unlikely]] open_door();
    if (c.budget != 0 && c.counted() + items > c.limit) [[unlikely]] exceeded();
    return *c.machine;
}

bool in_window(uint32_t lin) {
    return lin >= pc::memory::window_base && lin < pc::memory::window_base + pc::memory::window_size;
}

// The guard's view of a store: may the driver write this byte now?
[[gnu::noinline]] bool guard_store(uint32_t lin, uint8_t value) {
    native::door_context& c = door();
    native::write_guard& g = *c.guard;
    bool ok = g.allowed(lin);
    if (ok && in_window(lin) && g.text_window_writes_are_findings() && !c.may_write_text &&
        !c.machine->board.graphics()) {
        ok = false;
    }
    if (!ok) g.findings.push_back({c.slot, lin, value});
    return ok;
}

[[gnu::noinline]] bool guard_load(uint32_t lin) {
    native::door_context& c = door();
    if (c.guard->readable(lin)) return true;
    c.guard->findings.push_back({c.slot, lin, 0, true});
    return false;
}

// Every byte the driver stores goes through here, so the write guard sees
// exactly the driver's own writes (not DOS's, the BIOS's or the host's).
[[gnu::always_inline]] inline void store8(pc::memory& mem, uint16_t seg, uint16_t off, uint8_t value) {
    const uint32_t lin = pc::memory::linear(seg, off);
    if (door().guard != nullptr && !guard_store(lin, value)) return;
    mem.write8(lin, value);
}

// Every byte the driver reads goes through here as well.
[[gnu::always_inline]] inline uint8_t load8(pc::memory& mem, uint16_t seg, uint16_t off) {
    const uint32_t lin = pc::memory::linear(seg, off);
    if (door().guard != nullptr && !guard_load(lin)) return 0;
    return mem.read8(lin);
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

// The door as it is while a call runs with a guard or a bound, or before
// its first use under a context.
namespace careful {
void open() {
    if (door().board == nullptr) open_door();
}
uint8_t in8(uint16_t port) { return machine().io.in8(port); }
uint16_t in16(uint16_t port) { return machine().io.in16(port); }
void out8(uint16_t port, uint8_t value) { machine().io.out8(port, value); }
void out16(uint16_t port, uint16_t value) { machine().io.out16(port, value); }

uint8_t peek8(uint16_t seg, uint16_t off) { return load8(machine().mem, seg, off); }
uint16_t peek16(uint16_t seg, uint16_t off) {
    pc::memory& mem = machine(2).mem;
    if (door().guard == nullptr) return mem.read16(seg, off);
    const uint8_t lo = load8(mem, seg, off);
    return static_cast<uint16_t>(lo | (load8(mem, seg, static_cast<uint16_t>(off + 1)) << 8));
}
void poke8(uint16_t seg, uint16_t off, uint8_t value) { store8(machine().mem, seg, off, value); }
void poke16(uint16_t seg, uint16_t off, uint16_t value) {
    pc::memory& mem = machine(2).mem;
    if (door().guard == nullptr) return mem.write16(seg, off, value);
    store8(mem, seg, off, static_cast<uint8_t>(value));
    store8(mem, seg, static_cast<uint16_t>(off + 1), static_cast<uint8_t>(value >> 8));
}

void fill16(uint16_t seg, uint16_t off, uint16_t value, uint16_t count) {
    pc::memory& mem = machine(2u * count).mem;
    if (door().guard == nullptr) return mem.fill16(seg, off, value, count);
    for (uint16_t i = 0; i < count; ++i) {
        store8(mem, seg, off, static_cast<uint8_t>(value));
        store8(mem, seg, static_cast<uint16_t>(off + 1), static_cast<uint8_t>(value >> 8));
        off = static_cast<uint16_t>(off + 2);
    }
}

void move8(uint16_t dst_seg, uint16_t dst_off, uint16_t src_seg, uint16_t src_off, uint16_t count) {
    pc::memory& mem = machine(2u * count).mem;
    if (door().guard == nullptr) return mem.move8(dst_seg, dst_off, src_seg, src_off, count);
    for (uint16_t i = 0; i < count; ++i) {
        store8(mem, dst_seg, dst_off, load8(mem, src_seg, src_off));
        dst_off = static_cast<uint16_t>(dst_off + 1);
        src_off = static_cast<uint16_t>(src_off + 1);
    }
}
} // namespace careful

void int21(regs& r) {
    pc::machine& m = machine();
    native::door_context& c = door();
    ++c.stats->interrupts;
    ++c.other;
    pc::int_regs p = to_pc(r);
    const uint8_t function = r.ah();
    if (c.guard != nullptr && function == 0x44 && r.al() == 0x02) {
        // DOS stores the control data where the driver asked: that must be
        // memory the driver may write.
        for (uint16_t i = 0; i < r.cx; ++i) {
            const uint32_t lin = pc::memory::linear(r.ds, static_cast<uint16_t>(r.dx + i));
            if (!c.guard->allowed(lin)) {
                c.guard->findings.push_back({c.slot, lin, 0});
                p.carry = true;
                p.ax = 5;
                from_pc(p, r);
                return;
            }
        }
    }
    m.dos.int21(p);
    if (c.guard != nullptr) {
        if (function == 0x48 && !p.carry) c.guard->note_block(p.ax, r.bx);
        // A release the driver asked for is its last word on that block,
        // whether or not DOS carried it out.
        if (function == 0x49) c.guard->drop_block(r.es);
    }
    from_pc(p, r);
}

void int10(regs& r) {
    pc::machine& m = machine();
    ++door().stats->interrupts;
    ++door().other;
    pc::int_regs p = to_pc(r);
    m.bios.int10(p);
    from_pc(p, r);
}

void spin(uint32_t iterations) {
    machine();
    door().stats->spin_iterations += iterations;
    ++door().other;
}

} // namespace vuv::hw
