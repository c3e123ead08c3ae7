#include "host/picture_check.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vuv::host {

namespace {
constexpr unsigned bank_rows = 64;         // rows of one plane in one bank
constexpr unsigned bank_row_bytes = 256;
constexpr unsigned bank_bytes = bank_rows * bank_row_bytes;
constexpr unsigned banks_per_plane = 32;
constexpr unsigned shown_banks = 4 * banks_per_plane;

// One row's changed pixels, columns first..last, into the box and count.
void add_row(picture_diff& d, unsigned y, unsigned first, unsigned last, uint64_t count) {
    d.add(first, y);
    if (count == 1) return;
    d.add(last, y);
    d.differing += count - 2;
}
} // namespace

void picture_watch::take_all(pc::vuv_board& board) {
    board.record_changes(true);
    width_ = board.width();
    height_ = board.height();
    banks_.resize(size_t{shown_banks} * bank_bytes);
    for (unsigned b = 0; b < shown_banks; ++b)
        std::memcpy(banks_.data() + size_t{b} * bank_bytes, board.bank_data(b), bank_bytes);
    diff_.assign(bank_bytes, 0);
    board.take_changes();
    taken_ = true;
}

void picture_watch::begin_call(pc::vuv_board& board) {
    if (!taken_ || !board.recording_changes() || width_ != board.width() || height_ != board.height()) {
        take_all(board);
        return;
    }
    take_changes(board, false);
}

picture_diff picture_watch::end_call(pc::vuv_board& board) {
    // With the record turned off or the picture resized under it, the copy
    // is no longer known to be true: start again, and report nothing.
    if (!taken_ || !board.recording_changes() || width_ != board.width() || height_ != board.height()) {
        take_all(board);
        return {};
    }
    return take_changes(board, true);
}

picture_diff picture_watch::take_changes(pc::vuv_board& board, bool report) {
    const pc::board_changes changes = board.take_changes();
    const unsigned row_bytes = std::min((width_ + 7) / 8, bank_row_bytes);
    // The bits of the last byte that lie beyond the width.
    const uint8_t last_byte = width_ % 8 == 0 || width_ >= 8 * bank_row_bytes ? 0xFF : uint8_t(0xFF00 >> (width_ % 8));
    picture_diff d;
    // A group is the rows of all four planes that one bank of each holds.
    for (unsigned g = 0; g < banks_per_plane && g * bank_rows < height_; ++g) {
        const unsigned rows = std::min(bank_rows, height_ - g * bank_rows);
        const uint64_t shown = rows == 64 ? ~uint64_t{0} : (uint64_t{1} << rows) - 1;
        uint64_t differ = 0;   // rows of the group where some plane differs
        for (unsigned b = g; b < shown_banks; b += banks_per_plane) {
            const uint8_t* now = board.bank_data(b);
            uint8_t* copy = banks_.data() + size_t{b} * bank_bytes;
            for (uint64_t todo = changes.bank_rows[b] & shown; todo != 0; todo &= todo - 1) {
                const unsigned off = static_cast<unsigned>(std::countr_zero(todo)) * bank_row_bytes;
                if (std::memcmp(now + off, copy + off, row_bytes) == 0) continue;
                if (report) {
                    for (unsigned bx = 0; bx < row_bytes; ++bx) diff_[off + bx] |= now[off + bx] ^ copy[off + bx];
                    differ |= todo & -todo;
                }
                std::memcpy(copy + off, now + off, row_bytes);
            }
        }
        for (; differ != 0; differ &= differ - 1) {
            const unsigned r = static_cast<unsigned>(std::countr_zero(differ));
            uint8_t* row = diff_.data() + r * bank_row_bytes;
            row[row_bytes - 1] &= last_byte;
            uint64_t count = 0;
            unsigned first = row_bytes, last = 0;
            for (unsigned bx = 0; bx < row_bytes; ++bx) {
                if (row[bx] == 0) continue;
                count += static_cast<unsigned>(std::popcount(row[bx]));
                first = std::min(first, bx);
                last = bx;
            }
            if (count != 0) {
                add_row(d, g * bank_rows + r, first * 8 + static_cast<unsigned>(std::countl_zero(row[first])),
                        last * 8 + 7 - static_cast<unsigned>(std::countr_zero(row[last])), count);
            }
            std::fill_n(row, row_bytes, uint8_t{0});
        }
    }
    return d;
}

} // namespace vuv::host
