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
// segment-override moves). Each defines modify8 and whichever calls it
// keeps inline; the rest are its long ways, out of line.
#include <door.h>
