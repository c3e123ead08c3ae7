// Sized and vertical text in the stroke font: every glyph a list of
// relative pen steps, every pen-down step an ordinary clipped line.
#pragma once
#include <cstdint>

#include "../types.h"
#include "cell_text.h"

namespace vuv {
struct driver;
}

namespace vuv::text {

// Strokes the string at the current position, size units per font unit
// (negative: stacked downward), and leaves the current position as found.
void draw_stroke_text(driver& d, const text_string& str, int16_t size);

void drv_sized_text(driver& d, const text_string& str, int16_t x, int16_t y, int16_t size);
void drv_sized_text_rel(driver& d, const text_string& str, int16_t dx, int16_t dy, int16_t size);
void drv_sized_text_cstr(driver& d, int16_t max_index, far_ptr str, int16_t x, int16_t y,
                         int16_t size);
void drv_sized_text_cstr_rel(driver& d, int16_t max_index, far_ptr str, int16_t dx, int16_t dy,
                             int16_t size);

} // namespace vuv::text
