// Small shared types of the driver core.
#pragma once
#include <cstdint>

namespace vuv {

// A real-mode far pointer as the host passes it: segment pushed first,
// offset second, so in memory the offset lies below the segment.
struct far_ptr {
    uint16_t off = 0;
    uint16_t seg = 0;
};

// What a slot hands back in registers.
struct slot_result {
    uint16_t ax = 0;
    uint16_t dx = 0;
};

// 16-bit helpers: the driver's arithmetic wraps at 16 bits on purpose.
constexpr uint16_t u16(int32_t v) { return static_cast<uint16_t>(v); }
constexpr int16_t s16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

} // namespace vuv
