#include "host/picture_check.h"

#include <algorithm>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little);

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
    diff_.assign(size_t{banks_per_plane} * bank_bytes, 0);
    diff_rows_.assign(size_t{banks_per_plane} * bank_rows, pc::row_span{});
    differ_.clear();
    board.take_changes(changes_);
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
    board.take_changes(changes_);
    const unsigned row_bytes = std::min((width_ + 7) / 8, bank_row_bytes);
    const unsigned rows = std::min(height_, banks_per_plane * bank_rows);
    for (const pc::row_change& c : changes_.rows) {
        if (c.bank >= shown_banks || c.first >= row_bytes) continue;
        // Bank b holds rows 64 (b % 32) .. 64 (b % 32) + 63 of plane b / 32.
        const unsigned y = (c.bank % banks_per_plane) * bank_rows + c.row;
        if (y >= rows) continue;
        const unsigned off = c.row * bank_row_bytes;
        const uint8_t* now = board.bank_data(c.bank) + off;
        uint8_t* copy = banks_.data() + size_t{c.bank} * bank_bytes + off;
        uint8_t* diff = diff_.data() + size_t{y} * bank_row_bytes;
        pc::row_span& span = diff_rows_[y];
        const unsigned end = std::min<unsigned>(c.last + 1u, row_bytes);
        // Eight bytes at a time where a span is wide (a filled area), the
        // odd bytes at its end one at a time.
        unsigned bx = c.first;
        for (; bx + 8 <= end; bx += 8) {
            uint64_t a, b;
            std::memcpy(&a, now + bx, 8);
            std::memcpy(&b, copy + bx, 8);
            const uint64_t x = a ^ b;
            if (x == 0) continue;
            std::memcpy(copy + bx, &a, 8);
            if (!report) continue;
            if (!span.written()) differ_.push_back(y);
            uint64_t dx;
            std::memcpy(&dx, diff + bx, 8);
            dx |= x;
            std::memcpy(diff + bx, &dx, 8);
            // Byte k of the word is bits 8k .. 8k + 7 (little-endian).
            span.add(bx + static_cast<unsigned>(std::countr_zero(x)) / 8);
            span.add(bx + 7 - static_cast<unsigned>(std::countl_zero(x)) / 8);
        }
        for (; bx < end; ++bx) {
            const uint8_t x = now[bx] ^ copy[bx];
            if (x == 0) continue;
            copy[bx] = now[bx];
            if (!report) continue;
            if (!span.written()) differ_.push_back(y);
            diff[bx] |= x;
            span.add(bx);
        }
    }
    picture_diff d;
    // The bits of the last byte that lie beyond the width.
    const uint8_t beyond = width_ % 8 == 0 || width_ >= 8 * bank_row_bytes ? 0 : uint8_t(0xFF >> (width_ % 8));
    for (const unsigned y : differ_) {
        uint8_t* diff = diff_.data() + size_t{y} * bank_row_bytes;
        pc::row_span& span = diff_rows_[y];
        if (span.last == row_bytes - 1) diff[span.last] &= static_cast<uint8_t>(~beyond);
        uint64_t count = 0;
        unsigned first = bank_row_bytes, last = 0;
        for (unsigned bx = span.first; bx <= span.last; ++bx) {
            if (diff[bx] == 0) continue;
            count += static_cast<unsigned>(std::popcount(diff[bx]));
            first = std::min(first, bx);
            last = bx;
        }
        if (count != 0) {
            add_row(d, y, first * 8 + static_cast<unsigned>(std::countl_zero(diff[first])),
                    last * 8 + 7 - static_cast<unsigned>(std::countr_zero(diff[last])), count);
        }
        std::fill(diff + span.first, diff + span.last + 1, uint8_t{0});
        span = {};
    }
    differ_.clear();
    return d;
}

} // namespace vuv::host
