// The driver's one door to the machine: I/O ports, far memory by segment
// and offset, a few block moves, and the two software interrupts it uses.
// Nothing in the driver reaches the outside world any other way.
//
// In the native build these calls are carried by the simulated PC; a
// real-mode build turns them into IN/OUT, segment-override moves and INT.
// Which it is, the build's include path says (the end of this file).
#pragma once
#include <cstdint>

namespace vuv::hw {

// Registers handed to and returned by INT 21h / INT 10h.
struct regs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, ds = 0, es = 0;
    bool carry = false;

    uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
    uint8_t al() const { return static_cast<uint8_t>(ax); }
};

uint8_t in8(uint16_t port);
uint16_t in16(uint16_t port);
void out8(uint16_t port, uint8_t value);
void out16(uint16_t port, uint16_t value);

uint8_t peek8(uint16_t seg, uint16_t off);
uint16_t peek16(uint16_t seg, uint16_t off);
void poke8(uint16_t seg, uint16_t off, uint8_t value);
void poke16(uint16_t seg, uint16_t off, uint16_t value);

// The byte at seg:off read, and f(byte) written back in its place: the
// same read and write as peek8 then poke8. The native door reaches the
// byte once for both; the real-mode door makes it the two calls.
template <typename F>
void modify8(uint16_t seg, uint16_t off, F f);

// The board's plane-wise read-modify-write, which all drawing ends in: for
// each plane p whose bit (0x08 >> p) is set in `planes`, from plane 0 up,
// settle(), then one 16-bit write at `port` of index `reg` and value
// bank + 0x20 p (the bank showing in plane p what `bank` shows in plane 0),
// then modify8(seg, off, f). settle() makes Settle::port_reads reads of
// `port` whose values it drops, and nothing else: the native door may
// count those reads instead of calling it. Exactly those accesses, in that
// order: the real-mode door makes them one by one; the native door, on its
// short way with the board's window showing the planes, reaches the plane
// bytes at once and leaves the board, its counters and the window as the
// accesses would.
struct no_settle {
    static constexpr unsigned port_reads = 0;
    void operator()() const {}
};
template <typename F, typename Settle = no_settle>
void modify8_planes(uint16_t port, uint8_t reg, uint8_t bank, uint8_t planes, uint16_t seg, uint16_t off, F f,
                    Settle settle = {});
// Those accesses themselves, one plane after the other: what the
// real-mode door's modify8_planes is, and the native door's long way.
template <typename F, typename Settle>
[[gnu::always_inline]] inline void modify8_planes_in_turn(uint16_t port, uint8_t reg, uint8_t bank, uint8_t planes,
                                                          uint16_t seg, uint16_t off, F f, Settle settle) {
#pragma GCC unroll 4
    for (uint16_t p = 0; p < 4; ++p) {
        if ((planes & (0x08 >> p)) == 0) continue;
        settle();
        out16(port, static_cast<uint16_t>(reg | (static_cast<uint16_t>(static_cast<uint8_t>(bank + 0x20 * p)) << 8)));
        modify8(seg, off, f);
    }
}

// modify8_planes for a run of bytes: bytes(g) calls g(off, m) for each
// byte of the run in turn, and each is settle(), then for each enabled
// plane the bank write and modify8(seg, off, op(byte, m)), as
// modify8_planes(port, reg, bank, planes, seg, off, op with m, settle) would
// make them one call after the other. The native door reaches a run's plane
// bytes in one go; the real-mode door leaves it out: the genuine image
// calls write_byte_planes for each byte, which is fewer bytes of code.
template <typename Bytes, typename Op, typename Settle>
void modify8_planes_run(uint16_t port, uint8_t reg, uint8_t bank, uint8_t planes, uint16_t seg, Bytes bytes, Op op,
                        Settle settle);

// count words of value stored from seg:off upward (REP STOSW).
void fill16(uint16_t seg, uint16_t off, uint16_t value, uint16_t count);
// count bytes copied upward from src to dst (REP MOVSB).
void move8(uint16_t dst_seg, uint16_t dst_off, uint16_t src_seg, uint16_t src_off,
           uint16_t count);

void int21(regs& r);
void int10(regs& r);

// An empty loop of `iterations` turns: the only delay the board needs.
void spin(uint32_t iterations);

} // namespace vuv::hw

// The build's own door, found through its include path alone: the native
// build's is native/door.h (the PC's short ways, inline where the driver
// calls them), the real-mode build's realmode/door.h (IN, OUT and
// segment-override moves). Each defines modify8, modify8_planes and
// whichever calls it keeps inline; the rest are its long ways, out of line.
#include <door.h>
