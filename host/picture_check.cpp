#include "host/picture_check.h"

#include <algorithm>
#include <array>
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

// Bits set in each byte value: a table, as the build may not assume an
// instruction for it, and a call a byte would cost more than the compare.
constexpr auto bits_in = [] {
    std::array<uint8_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v) t[v] = static_cast<uint8_t>(std::popcount(v));
    return t;
}();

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
    // The bits of the last byte that lie beyond the width.
    const uint8_t beyond = width_ % 8 == 0 || width_ >= 8 * bank_row_bytes ? 0 : uint8_t(0xFF >> (width_ % 8));
    picture_diff d;
    // The copy is 2 MB, and a row's four planes lie 512 KB apart in it: ask
    // for the rows a few entries ahead while this one is compared.
    constexpr size_t ahead = 8;
    const auto fetch = [&](const pc::row_change& c) {
        if (c.bank >= banks_per_plane) return;
        const size_t off = size_t{c.row} * bank_row_bytes + c.first;
        for (unsigned p = 0; p < 4; ++p) {
            const unsigned b = c.bank + p * banks_per_plane;
            __builtin_prefetch(banks_.data() + size_t{b} * bank_bytes + off, 1);
            __builtin_prefetch(board.bank_data(b) + off);
        }
    };
    for (size_t i = 0; i < changes_.rows.size() && i < ahead; ++i) fetch(changes_.rows[i]);
    for (size_t i = 0; i < changes_.rows.size(); ++i) {
        const pc::row_change& c = changes_.rows[i];
        if (i + ahead < changes_.rows.size()) fetch(changes_.rows[i + ahead]);
        // A shown row comes once, named by plane 0's bank, for all four
        // planes: bank b + 32 p holds rows 64 b .. 64 b + 63 of plane p.
        if (c.bank >= banks_per_plane || c.first >= row_bytes) continue;
        const unsigned y = c.bank * bank_rows + c.row;
        if (y >= rows) continue;
        const size_t off = size_t{c.row} * bank_row_bytes;
        const uint8_t* now[4];
        uint8_t* copy[4];
        for (unsigned p = 0; p < 4; ++p) {
            const unsigned b = c.bank + p * banks_per_plane;
            now[p] = board.bank_data(b) + off;
            copy[p] = banks_.data() + size_t{b} * bank_bytes + off;
        }
        const unsigned end = std::min<unsigned>(c.last + 1u, row_bytes);
        // The bits that changed in any plane, eight bytes at a time where
        // the span is wide (a filled area), the odd bytes at its end one at
        // a time; the copy takes the bytes as they are now.
        uint64_t count = 0;
        unsigned first = 0, last = 0;
        uint8_t at_first = 0, at_last = 0;
        const auto add = [&](unsigned bx, uint8_t x) {
            if (bx == row_bytes - 1) x &= static_cast<uint8_t>(~beyond);
            if (x == 0) return;
            if (count == 0) {
                first = bx;
                at_first = x;
            }
            last = bx;
            at_last = x;
            count += bits_in[x];
        };
        unsigned bx = c.first;
        for (; bx + 8 <= end; bx += 8) {
            uint64_t x = 0;
            for (unsigned p = 0; p < 4; ++p) {
                uint64_t a, b;
                std::memcpy(&a, now[p] + bx, 8);
                std::memcpy(&b, copy[p] + bx, 8);
                if (a == b) continue;
                x |= a ^ b;
                std::memcpy(copy[p] + bx, &a, 8);
            }
            if (x == 0 || !report) continue;
            // Byte k of the word is bits 8k .. 8k + 7 (little-endian).
            for (unsigned k = 0; k < 8; ++k) add(bx + k, static_cast<uint8_t>(x >> (8 * k)));
        }
        for (; bx < end; ++bx) {
            uint8_t x = 0;
            for (unsigned p = 0; p < 4; ++p) {
                x |= static_cast<uint8_t>(now[p][bx] ^ copy[p][bx]);
                copy[p][bx] = now[p][bx];
            }
            if (x != 0 && report) add(bx, x);
        }
        if (count != 0) {
            add_row(d, y, first * 8 + static_cast<unsigned>(std::countl_zero(at_first)),
                    last * 8 + 7 - static_cast<unsigned>(std::countr_zero(at_last)), count);
        }
    }
    return d;
}

} // namespace vuv::host
