// Colour map and drawing modes: a colour selects planes, the mode says what
// happens to the touched bits.
#pragma once
#include <cstdint>

namespace vuv {
struct driver;
}

namespace vuv::frame {

extern const uint8_t color_planes[16];
extern const uint8_t identity_map[16];

struct color_state {
    uint8_t map[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
};

void drv_set_color(driver& d, uint16_t color);
uint8_t drv_get_color(driver& d);
void drv_set_xor_all(driver& d);
void drv_set_normal_mode(driver& d);
void drv_set_xor_mode(driver& d);

void set_mode_set(driver& d);
void set_mode_xor(driver& d);
void enable_all_planes(driver& d);
void set_mode_clear(driver& d);

} // namespace vuv::frame
