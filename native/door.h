// The driver's door (driver/hw.h) as the simulated PC carries it.
//
// Every door operation runs on the one context of the call in progress.
// While a call runs with no guard and no bound, a port access or a memory
// byte goes straight to the board and the memory's page map: these short
// ways are inline here, so the driver's own code reaches the page pointer
// and the counter with no call at all. Everything else (the first use of
// the door in a call, the guard, the bound, interrupts) takes the long way
// in hw_native.cpp.
#pragma once
#include <cstdint>

#include "driver/hw.h"
#include "pc/io_bus.h"
#include "pc/memory.h"
#include "pc/vuv_board.h"

namespace pc {
class machine;
}

namespace vuv::native {

class write_guard;

// What the door carried during the last call (the cost of the call in
// door operations, for the hang guard and for the curious).
struct door_stats {
    uint64_t operations = 0;       // port accesses, bytes moved in memory, interrupts, pauses
    uint64_t spin_iterations = 0;  // empty-loop turns requested
    uint64_t interrupts = 0;
};

// For the door's implementation: the machine and statistics of the call in
// progress (null between calls). The door keeps what it needs for the
// length of a call here, in one place, so that a byte costs no lookup.
struct door_context {
    pc::machine* machine = nullptr;
    door_stats* stats = nullptr;
    uint64_t budget = 0;
    write_guard* guard = nullptr;
    int slot = -1;
    // The call may write the window while it shows the text screen: it
    // began with the planes shown (a session closing blanks the text screen
    // after switching back), or it is drv_close, whose switch back ends
    // with that blank even after an open that failed half-way.
    bool may_write_text = false;

    // The door's own, filled on its first use under this context.
    // The machine's memory and ports, once the door has opened with no
    // guard and no budget: every operation may then go straight to them
    // (null until then, and for a careful call all call long). vuv is the
    // board as well when it answers all of its ports and its port trace is
    // off: nothing changes the bus or turns the trace on while a call runs.
    pc::memory* mem = nullptr;
    pc::io_bus* io = nullptr;
    pc::vuv_board* vuv = nullptr;
    // The work of a call is counted by what the machine counts anyway (bus
    // accesses of the board, RAM bytes) plus the door's interrupts and
    // pauses, so a door operation adds no count of its own.
    const pc::vuv_board* board = nullptr;
    const pc::access_counts* ram = nullptr;
    uint64_t other = 0;        // interrupts and pauses
    uint64_t start = 0;        // work counted before the call
    uint64_t limit = 0;        // start + budget

    // All work counted so far, this call's and before (the door is open).
    uint64_t counted() const {
        const pc::board_counters b = board->counters();
        return b.port_reads + b.port_writes + b.window_read_bytes + b.window_write_bytes + ram->reads() +
               ram->writes() + other;
    }
    // Work of the call so far (0 before the door was first used).
    uint64_t operations() const { return board == nullptr ? 0 : counted() - start; }
};
// Hidden: the driver's code reaches it by a plain relative address even
// where it is built position-independent.
[[gnu::visibility("hidden")]] extern door_context the_door;
inline door_context& current_door() { return the_door; }

} // namespace vuv::native

namespace vuv::hw {

// The long ways (hw_native.cpp): with a guard or a bound, or on the first
// use of the door under a context.
namespace careful {
// Opens the door under the call's context if it is not open yet, as any
// first use would; that counts nothing and reaches nothing on the bus.
void open();
uint8_t in8(uint16_t port);
uint16_t in16(uint16_t port);
void out8(uint16_t port, uint8_t value);
void out16(uint16_t port, uint16_t value);
uint8_t peek8(uint16_t seg, uint16_t off);
uint16_t peek16(uint16_t seg, uint16_t off);
void poke8(uint16_t seg, uint16_t off, uint8_t value);
void poke16(uint16_t seg, uint16_t off, uint16_t value);
void fill16(uint16_t seg, uint16_t off, uint16_t value, uint16_t count);
void move8(uint16_t dst_seg, uint16_t dst_off, uint16_t src_seg, uint16_t src_off, uint16_t count);
} // namespace careful

// The board's own ports, while the call may go straight to the board
// untraced: reached through the board's fast view, with no lookup and no
// virtual call for the index port.
[[gnu::always_inline]] inline pc::vuv_board* board_at(uint16_t port) {
    pc::vuv_board* b = native::the_door.vuv;
    return b != nullptr && pc::vuv_board::owns(port) ? b : nullptr;
}

[[gnu::always_inline]] inline uint8_t in8(uint16_t port) {
    if (pc::vuv_board* b = board_at(port)) [[likely]] return b->fast().in8(port);
    if (native::the_door.io == nullptr) return careful::in8(port);
    return native::the_door.io->in8(port);
}
[[gnu::always_inline]] inline uint16_t in16(uint16_t port) {
    if (pc::vuv_board* b = board_at(port)) [[likely]] return b->fast().in16(port);
    if (native::the_door.io == nullptr) return careful::in16(port);
    return native::the_door.io->in16(port);
}
[[gnu::always_inline]] inline void out8(uint16_t port, uint8_t value) {
    if (pc::vuv_board* b = board_at(port)) [[likely]] return b->fast().out8(port, value);
    if (native::the_door.io == nullptr) return careful::out8(port, value);
    native::the_door.io->out8(port, value);
}
[[gnu::always_inline]] inline void out16(uint16_t port, uint16_t value) {
    if (pc::vuv_board* b = board_at(port)) [[likely]] return b->fast().out16(port, value);
    if (native::the_door.io == nullptr) return careful::out16(port, value);
    native::the_door.io->out16(port, value);
}

[[gnu::always_inline]] inline uint8_t peek8(uint16_t seg, uint16_t off) {
    pc::memory* m = native::the_door.mem;
    if (m == nullptr) [[unlikely]] return careful::peek8(seg, off);
    return m->read8(pc::memory::linear(seg, off));
}
[[gnu::always_inline]] inline uint16_t peek16(uint16_t seg, uint16_t off) {
    pc::memory* m = native::the_door.mem;
    if (m == nullptr) [[unlikely]] return careful::peek16(seg, off);
    return m->read16(seg, off);
}
[[gnu::always_inline]] inline void poke8(uint16_t seg, uint16_t off, uint8_t value) {
    pc::memory* m = native::the_door.mem;
    if (m == nullptr) [[unlikely]] return careful::poke8(seg, off, value);
    m->write8(pc::memory::linear(seg, off), value);
}
[[gnu::always_inline]] inline void poke16(uint16_t seg, uint16_t off, uint16_t value) {
    pc::memory* m = native::the_door.mem;
    if (m == nullptr) [[unlikely]] return careful::poke16(seg, off, value);
    m->write16(seg, off, value);
}

template <typename F>
[[gnu::always_inline]] inline void modify8(uint16_t seg, uint16_t off, F f) {
    pc::memory* m = native::the_door.mem;
    if (m == nullptr) [[unlikely]] return careful::poke8(seg, off, f(careful::peek8(seg, off)));
    m->modify8(pc::memory::linear(seg, off), f);
}

// The accesses one by one: with a guard, a bound or the port trace, or
// while the window shows the text screen.
template <typename F, typename Settle>
[[gnu::noinline]] void modify8_planes_one_by_one(uint16_t port, uint8_t reg, uint8_t bank, uint8_t planes,
                                                 uint16_t seg, uint16_t off, F f, Settle settle) {
    modify8_planes_in_turn(port, reg, bank, planes, seg, off, f, settle);
}

// The board's planes at once: the bytes straight from its plane memory,
// the counts added once for all planes.
template <typename F, typename Settle>
[[gnu::always_inline]] inline void modify8_planes(uint16_t port, uint8_t reg, uint8_t bank, uint8_t planes,
                                                  uint16_t seg, uint16_t off, F f, Settle settle) {
    const uint32_t at = pc::memory::linear(seg, off) - pc::memory::window_base;
    if (pc::vuv_board* b = board_at(port); b != nullptr && port == pc::vuv_board::index_port &&
                                           at < pc::memory::window_size) [[likely]] {
        if (b->modify_planes(*native::the_door.mem, reg, bank, planes, static_cast<uint16_t>(at), Settle::port_reads,
                             f)) [[likely]]
            return;
    }
    modify8_planes_one_by_one(port, reg, bank, planes, seg, off, f, settle);
}

// A run of plane writes: straight to the board's planes when it can take
// them, else byte after byte.
template <typename Bytes, typename Op, typename Settle>
[[gnu::always_inline]] inline void modify8_planes_run(uint16_t port, uint8_t reg, uint8_t bank, uint8_t planes,
                                                      uint16_t seg, Bytes bytes, Op op, Settle settle) {
    // A run that is the call's first use of the door opens it first, so
    // that it may go the short way too: a column or a glyph often is.
    if (native::the_door.board == nullptr && native::the_door.machine != nullptr) [[unlikely]] careful::open();
    if (pc::vuv_board* b = board_at(port); b != nullptr && port == pc::vuv_board::index_port &&
                                           seg == pc::memory::window_base >> 4) [[likely]] {
        if (b->modify_planes_run(*native::the_door.mem, reg, bank, planes, Settle::port_reads, bytes, op)) [[likely]]
            return;
    }
    bytes([&](uint16_t off, uint8_t m) {
        settle();
        modify8_planes(port, reg, bank, planes, seg, off, [op, m](uint8_t v) { return op(v, m); }, no_settle{});
    });
}

// Block moves stay calls: their work is in the loop, not in reaching it.
inline void fill16(uint16_t seg, uint16_t off, uint16_t value, uint16_t count) {
    pc::memory* m = native::the_door.mem;
    if (m == nullptr) [[unlikely]] return careful::fill16(seg, off, value, count);
    m->fill16(seg, off, value, count);
}
inline void move8(uint16_t dst_seg, uint16_t dst_off, uint16_t src_seg, uint16_t src_off, uint16_t count) {
    pc::memory* m = native::the_door.mem;
    if (m == nullptr) [[unlikely]] return careful::move8(dst_seg, dst_off, src_seg, src_off, count);
    m->move8(dst_seg, dst_off, src_seg, src_off, count);
}

} // namespace vuv::hw
