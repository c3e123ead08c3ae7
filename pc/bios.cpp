#include "pc/bios.h"

namespace pc {

namespace {
constexpr uint16_t bda = 0x0040;

struct mode_info {
    uint16_t columns;
    uint16_t page_length;
    uint16_t buffer_seg;
    uint16_t clear_bytes;   // what a mode set blanks
    uint16_t cursor_shape;  // start line in the high byte, end line in the low
    uint16_t crtc;
};

// Only the text modes exist here; the driver never sets anything else. The
// colour modes blank all 16 KB (every page), MDA has one 4000-byte page.
bool lookup(uint8_t mode, mode_info& m) {
    switch (mode) {
    case 0: case 1: m = {40, 0x0800, 0xB800, 0x4000, 0x0607, 0x3D4}; return true;
    case 2: case 3: m = {80, 0x1000, 0xB800, 0x4000, 0x0607, 0x3D4}; return true;
    case 7: m = {80, 0x1000, 0xB000, 4000, 0x0B0C, 0x3B4}; return true;
    default: return false;
    }
}
}  // namespace

// Returns false for a mode this BIOS does not support: like EGA/VGA BIOSes
// it then leaves everything as it was.
static bool apply_mode(memory& mem, uint8_t al) {
    const uint8_t mode = al & 0x7F;
    const bool keep = (al & 0x80) != 0;
    mode_info m;
    if (!lookup(mode, m)) return false;
    mem.write8(bda, 0x49, mode);
    mem.write16(bda, 0x4A, m.columns);
    mem.write16(bda, 0x4C, m.page_length);
    mem.write16(bda, 0x4E, 0);
    for (uint16_t o = 0x50; o < 0x60; ++o) mem.write8(bda, o, 0);
    mem.write16(bda, 0x60, m.cursor_shape);
    mem.write8(bda, 0x62, 0);
    mem.write16(bda, 0x63, m.crtc);
    mem.write8(bda, 0x84, 24);
    mem.write8(bda, 0x85, 16);
    const uint8_t info = mem.read8(bda, 0x87);
    mem.write8(bda, 0x87, static_cast<uint8_t>((info & 0x7F) | (keep ? 0x80 : 0)));
    if (!keep)
        // Through the routed path: in mode 7 this lands in whatever the B000
        // window shows, which is what a real BIOS does to the VUV board.
        for (uint16_t o = 0; o < m.clear_bytes; o += 2) mem.write16(m.buffer_seg, o, 0x0720);
    return true;
}

void bios::init(uint8_t mode) { apply_mode(mem_, static_cast<uint8_t>(mode & 0x7F)); }

uint8_t bios::mode() const {
    // Read without routing: the data area is plain RAM.
    return mem_.raw_read8(memory::linear(bda, 0x49));
}

void bios::int10(int_regs& r) {
    switch (r.ah()) {
    case 0x0F:
        r.set_al(static_cast<uint8_t>(mem_.read8(bda, 0x49) | (mem_.read8(bda, 0x87) & 0x80)));
        r.set_ah(mem_.read8(bda, 0x4A));
        r.set_bh(mem_.read8(bda, 0x62));
        break;
    case 0x00:
        ++set_mode_calls_;
        apply_mode(mem_, r.al());
        if (strict_) r.ax = 0xDEAD;
        break;
    default:
        break;  // nothing else is modelled; registers come back as they went in
    }
}

} // namespace pc
