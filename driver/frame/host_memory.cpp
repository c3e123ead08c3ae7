#include "host_memory.h"

#include "../driver.h"
#include "../hw.h"
#include "dispatch.h"

namespace vuv::frame {
namespace {

constexpr uint32_t linear(uint16_t seg, uint16_t off) {
    return ((static_cast<uint32_t>(seg) << 4) + off) & 0xFFFFF;
}

// The paragraphs from first up to (not including) end, as linear bytes;
// first is the block header's paragraph.
bool inside(uint32_t at, uint16_t header, uint32_t paragraphs_after_header) {
    const uint32_t lo = static_cast<uint32_t>(header) << 4;
    return at >= lo && at < lo + (paragraphs_after_header + 1) * 16;
}

} // namespace

uint8_t host_byte(far_ptr p, uint32_t i) { return hw::peek8(p.seg, u16(p.off + i)); }

uint16_t host_word(far_ptr p, uint32_t i) {
    // Two bytes, each at its own wrapped offset: a word at FFFF has its high
    // byte at 0000 of the same segment.
    return static_cast<uint16_t>(host_byte(p, i) | (host_byte(p, i + 1) << 8));
}

bool host_may_receive(const driver& d, uint16_t seg, uint16_t off) {
    if (seg == 0) return false;
    const uint32_t at = linear(seg, off);
    const session_state& s = d.session;
    // The image as loaded, its data included, and the paragraph before it,
    // which is its block's header when the host loaded it at a block's start.
    if (d.code_seg != 0 && inside(at, u16(d.code_seg - 1), resident_paragraphs(d))) return false;
    if (s.work_buffer_seg != 0 && inside(at, u16(s.work_buffer_seg - 1), work_buffer_paragraphs)) return false;
    if (s.scale_table_seg != 0 && inside(at, u16(s.scale_table_seg - 1), s.scale_table_paragraphs)) return false;
    return true;
}

void put_host_word(const driver& d, far_ptr p, uint16_t value) {
    // Both bytes must be the host's; a word half on our memory is not written.
    if (!host_may_receive(d, p.seg, p.off) || !host_may_receive(d, p.seg, u16(p.off + 1))) return;
    hw::poke16(p.seg, p.off, value);
}

void put_host_byte(const driver& d, far_ptr p, uint8_t value) {
    if (host_may_receive(d, p.seg, p.off)) hw::poke8(p.seg, p.off, value);
}

} // namespace vuv::frame
