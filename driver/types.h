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

// Magnitudes, bounds and exchanges, stated once for the whole driver.
constexpr int32_t abs32(int32_t v) { return v < 0 ? -v : v; }
constexpr int32_t min32(int32_t a, int32_t b) { return a < b ? a : b; }
constexpr int32_t max32(int32_t a, int32_t b) { return a > b ? a : b; }
// A 32-bit value clamped into the 16-bit range.
constexpr int16_t sat16(int32_t v) {
    return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

template <typename T>
constexpr void swap_values(T& a, T& b) {
    const T t = a;
    a = b;
    b = t;
}

// A word with its two bytes exchanged.
constexpr uint16_t swap_bytes(uint16_t w) { return u16((w >> 8) | (w << 8)); }

} // namespace vuv
