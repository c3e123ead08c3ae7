#include "host/picture_check.h"

#include <algorithm>
#include <bit>

namespace vuv::host {

namespace {
constexpr unsigned row_bytes_shown = pc::vuv_board::row_bytes;   // a screen row of one plane
constexpr unsigned rows_shown = pc::vuv_board::plane_rows;
// Bits set in a byte, by halves and nibbles: the build may not assume an
// instruction for it, and the library's call costs more than the sum.
unsigned bits_in(uint8_t b) {
    unsigned x = b - ((b >> 1) & 0x55u);
    x = (x & 0x33u) + ((x >> 2) & 0x33u);
    return (x + (x >> 4)) & 0x0Fu;
}
} // namespace

void picture_watch::begin_call(pc::vuv_board& board) {
    if (!board.recording_changes()) {
        board.record_changes(true);
        return;
    }
    board.drop_changes();
}

picture_diff picture_watch::end_call(pc::vuv_board& board) {
    // With the record turned off under it, what the call changed is not
    // known: start again, and report nothing.
    if (!board.recording_changes()) {
        board.record_changes(true);
        return {};
    }
    const unsigned width = board.width();
    const unsigned row_bytes = std::min((width + 7) / 8, row_bytes_shown);
    const unsigned rows = std::min(board.height(), rows_shown);
    // The shown pixels of the last shown byte of a row.
    const unsigned edge_bits = width >= 8 * row_bytes_shown || width % 8 == 0 ? 8 : width % 8;
    const auto edge_mask = static_cast<uint8_t>(0xFFu << (8 - edge_bits));
    picture_diff d;
    uint64_t count = 0;
    unsigned min_x = ~0u, max_x = 0, min_y = ~0u, max_y = 0;
    board.take_shown([&](uint32_t position, uint32_t before, uint32_t after) {
        const unsigned y = position / row_bytes_shown, column = position % row_bytes_shown;
        if (y >= rows || column >= row_bytes) return;
        // The pixels whose grey differs: a bit each, the leftmost highest.
        const uint32_t x = before ^ after;
        auto differ = static_cast<uint8_t>(x | x >> 8 | x >> 16 | x >> 24);
        if (column == row_bytes - 1) differ &= edge_mask;
        if (differ == 0) return;
        count += bits_in(differ);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
        min_x = std::min(min_x, 8 * column + static_cast<unsigned>(std::countl_zero(differ)));
        max_x = std::max(max_x, 8 * column + 7 - static_cast<unsigned>(std::countr_zero(differ)));
    });
    if (count == 0) return d;
    d.differing = count;
    d.min_x = min_x;
    d.max_x = max_x;
    d.min_y = min_y;
    d.max_y = max_y;
    return d;
}

} // namespace vuv::host
