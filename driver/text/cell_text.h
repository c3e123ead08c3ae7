// Character-cell text: the 8 x 8 bitmap font copied glyph by glyph into the
// frame buffer, at scale divisor 1 only.
#pragma once
#include <cstdint>

#include "../types.h"

namespace vuv {
struct driver;
}

namespace vuv::text {

// A length-prefixed string either in the host's memory (by far pointer) or
// in the driver's own text buffer. Only the bytes the length byte counts
// are ever read (and, for the escape, the one byte after an empty count).
struct text_string {
    far_ptr host;
    const uint8_t* local = nullptr;

    uint8_t byte(uint16_t i) const;
};

inline text_string host_string(far_ptr p) { return text_string{p, nullptr}; }
text_string buffer_string(const driver& d);

// Copies at most max_index + 1 (and never more than 255) bytes of a
// NUL-terminated host string into the text buffer, stopping at the NUL.
void load_text_buffer(driver& d, int16_t max_index, far_ptr str);

// Draws the string in cells at the current position, clipped per character
// against the clip window; nothing at a divisor other than 1.
void draw_cell_text(driver& d, const text_string& str);

// One glyph (and the overline when bit 7 of ch is set) with the cell's
// bottom-left pixel at (sx, sy). No clipping against the window; rows that
// would fall outside the plane's own rows, and bytes left of column 0 or
// past the row's last byte (sx taken signed), are left out.
void blit_glyph(driver& d, uint8_t ch, uint16_t sx, uint16_t sy);

void drv_text_cstr(driver& d, int16_t max_index, far_ptr str, int16_t x, int16_t y);
void drv_text_cstr_rel(driver& d, int16_t max_index, far_ptr str, int16_t dx, int16_t dy);
void drv_text(driver& d, const text_string& str, int16_t x, int16_t y);
void drv_text_rel(driver& d, const text_string& str, int16_t dx, int16_t dy);

} // namespace vuv::text
