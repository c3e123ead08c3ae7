// The one cursor: an arrow drawn over a saved copy of what lay beneath it,
// or a cross-hair of two one-pixel bars drawn by inversion.
#pragma once
#include <cstdint>

namespace vuv {
struct driver;
}

namespace vuv::areas {

// One byte per row from the top, pixel k in bit 7 - k: the AND mask clears
// the outline and the body, the OR mask then sets the body.
extern const uint8_t arrow_and_mask[15];
extern const uint8_t arrow_or_mask[15];

void drv_cursor(driver& d, uint16_t show, int16_t x, int16_t y);
void drv_set_cursor_style(driver& d, uint16_t style, int16_t arm);

void draw_crosshair(driver& d, int16_t x, int16_t y, int16_t arm);
void draw_arrow_cursor(driver& d, uint16_t rows, uint16_t sx, uint16_t sy);
void restore_cursor_under(driver& d);

// The save-under segment of the open session, or 0 when there is none: a
// segment kept from a closed session points into memory DOS has taken back,
// and segment 0 is the interrupt vector table.
uint16_t cursor_save_segment(const driver& d);

} // namespace vuv::areas
