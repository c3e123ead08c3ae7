// Colour map and drawing modes. A colour never replaces what is on the
// screen: it picks the planes a write touches, and the mode picks what
// happens to the touched bits.
#include "colors.h"

#include "../driver.h"

namespace vuv::frame {

// Colours 1-8 all land on plane 0 alone; 9-15 take the planes of their own
// value (bit 3 = plane 0 ... bit 0 = plane 3).
const uint8_t color_planes[16] = {0x00, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08,
                                  0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
const uint8_t identity_map[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

namespace {

void load_identity(driver& d) {
    for (uint16_t i = 0; i < 16; ++i) d.colors.map[i] = identity_map[i];
}

} // namespace

void drv_set_color(driver& d, uint16_t color) {
    const uint8_t k = static_cast<uint8_t>(color);
    if (k > 15) return;
    d.state.color = d.colors.map[k];
    // The map only ever holds 0-15, but the table index must not trust it.
    d.planes.mask = color_planes[d.state.color & 0x0F];
}

uint8_t drv_get_color(driver& d) { return d.state.color; }

void drv_set_xor_all(driver& d) {
    // Entry 0 keeps drawing nothing, so "erase by drawing again" stays exact.
    for (uint16_t i = 1; i < 16; ++i) d.colors.map[i] = 15;
    d.planes.mask = color_planes[15];
    d.planes.drawing_mode = board::mode_xor;
}

void drv_set_normal_mode(driver& d) {
    d.planes.drawing_mode = board::mode_set;
    load_identity(d);
}

void drv_set_xor_mode(driver& d) {
    d.planes.drawing_mode = board::mode_xor;
    load_identity(d);
}

void set_mode_set(driver& d) { d.planes.drawing_mode = board::mode_set; }
void set_mode_xor(driver& d) { d.planes.drawing_mode = board::mode_xor; }
void enable_all_planes(driver& d) { d.planes.mask = 0x0F; }

void set_mode_clear(driver& d) {
    d.planes.drawing_mode = board::mode_clear;
    d.planes.mask = 0x0F;
}

} // namespace vuv::frame
