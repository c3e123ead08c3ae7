// Switching the board between text and graphics, and the screen clear.
#pragma once
#include <cstdint>

namespace vuv {
struct driver;
}

namespace vuv::board {

constexpr uint32_t switch_pause = 65536;

void enter_graphics(driver& d);
void leave_graphics(driver& d);
void clear_planes(driver& d);
void blank_text_screen(driver& d);

} // namespace vuv::board
