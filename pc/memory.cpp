#include "pc/memory.h"

namespace pc {

memory::memory() : ram_(size, 0) {}

uint8_t memory::read8(uint32_t lin) {
    lin &= size - 1;
    if (window_ && lin >= window_base && lin < window_base + window_size)
        return window_->window_read(static_cast<uint16_t>(lin - window_base));
    return ram_[lin];
}

void memory::write8(uint32_t lin, uint8_t value) {
    lin &= size - 1;
    // The observer sees the write as the program issued it, before the
    // window decides where it lands, so a guard can watch B000 too.
    if (observer_) observer_(lin, value);
    if (window_ && lin >= window_base && lin < window_base + window_size) {
        window_->window_write(static_cast<uint16_t>(lin - window_base), value);
        return;
    }
    ram_[lin] = value;
}

uint16_t memory::read16(uint32_t lin) {
    uint8_t lo = read8(lin);
    uint8_t hi = read8(lin + 1);
    return static_cast<uint16_t>(lo | (hi << 8));
}

void memory::write16(uint32_t lin, uint16_t value) {
    write8(lin, static_cast<uint8_t>(value));
    write8(lin + 1, static_cast<uint8_t>(value >> 8));
}

uint16_t memory::read16(uint16_t seg, uint16_t off) {
    uint8_t lo = read8(linear(seg, off));
    uint8_t hi = read8(linear(seg, static_cast<uint16_t>(off + 1)));
    return static_cast<uint16_t>(lo | (hi << 8));
}

void memory::write16(uint16_t seg, uint16_t off, uint16_t v) {
    write8(linear(seg, off), static_cast<uint8_t>(v));
    write8(linear(seg, static_cast<uint16_t>(off + 1)), static_cast<uint8_t>(v >> 8));
}

} // namespace pc
