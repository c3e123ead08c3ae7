// Finding the board through its resident device ZOZAVEV$.
#pragma once
#include <cstdint>

namespace vuv {
struct driver;
}

namespace vuv::board {

constexpr uint16_t board_record_size = 36;

void probe_board(driver& d);

} // namespace vuv::board
