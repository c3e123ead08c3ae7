#include "host/picture_check.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace vuv::host {

namespace {
constexpr unsigned bank_rows = 64;         // rows of one plane in one bank
constexpr unsigned bank_row_bytes = 256;
constexpr unsigned bank_bytes = bank_rows * bank_row_bytes;
constexpr unsigned banks_per_plane = 32;
constexpr unsigned shown_banks = 4 * banks_per_plane;
} // namespace

void picture_watch::touch(unsigned bank) {
    bank &= 0xFF;
    if (bank < shown_banks) touched_[bank] = true;
}

void picture_watch::begin_call(pc::vuv_board& board) {
    if (!taken_ || width_ != board.width() || height_ != board.height()) compare(board, true);
    // A trace someone else keeps is read from where it stands and left on,
    // even when they have just emptied it.
    own_trace_ = !board.port_trace_on();
    trace_from_ = board.port_trace().size();
    index_before_ = board.index();
    touched_.assign(shown_banks, false);
    // The window reaches the selected bank and, past 16 KB, the next one.
    for (const unsigned b : {unsigned{board.window_bank()}, unsigned{board.reg(0x20)}, unsigned{board.reg(0x22)}}) {
        touch(b);
        touch(b + 1);
    }
    board.set_port_trace(true);
}

picture_diff picture_watch::end_call(pc::vuv_board& board, bool wrote) {
    const std::vector<pc::port_event>& events = board.port_trace();
    uint8_t index = index_before_;
    // A 16-bit write is the low byte at the port and the high byte at the next.
    auto write = [&](uint16_t port, uint8_t value) {
        if (port == 0x3B0) index = value;
        else if (port == 0x3B1 && (index == 0x20 || index == 0x22)) {
            touch(value);
            touch(value + 1u);
        }
    };
    for (size_t i = wrote ? trace_from_ : events.size(); i < events.size(); ++i) {
        const pc::port_event& e = events[i];
        if (e.kind == pc::port_event::out8) write(e.port, static_cast<uint8_t>(e.value));
        if (e.kind == pc::port_event::out16) {
            write(e.port, static_cast<uint8_t>(e.value));
            write(static_cast<uint16_t>(e.port + 1), static_cast<uint8_t>(e.value >> 8));
        }
    }
    if (own_trace_) {
        board.clear_port_trace();
        board.set_port_trace(false);
    }
    return wrote ? compare(board, false) : picture_diff{};
}

picture_diff picture_watch::compare(const pc::vuv_board& board, bool all) {
    const bool first = !taken_ || width_ != board.width() || height_ != board.height();
    if (first) {
        width_ = board.width();
        height_ = board.height();
        banks_.assign(size_t{shown_banks} * bank_bytes, 0);
        diff_.assign(size_t{banks_per_plane} * bank_bytes, 0);
        taken_ = true;
        all = true;
    }
    if (all) touched_.assign(shown_banks, true);
    const unsigned row_bytes = std::min((width_ + 7) / 8, bank_row_bytes);
    std::vector<bool> groups(banks_per_plane, false);
    for (unsigned b = 0; b < shown_banks; ++b) {
        const unsigned g = b % banks_per_plane;
        if (!touched_[b] || g * bank_rows >= height_) continue;
        if (!groups[g]) std::fill_n(diff_.begin() + size_t{g} * bank_bytes, bank_bytes, uint8_t{0});
        groups[g] = true;
        const unsigned rows = std::min(bank_rows, height_ - g * bank_rows);
        uint8_t* copy = banks_.data() + size_t{b} * bank_bytes;
        uint8_t* diff = diff_.data() + size_t{g} * bank_bytes;
        for (unsigned r = 0; r < rows; ++r) {
            for (unsigned bx = 0; bx < row_bytes; ++bx) {
                const unsigned off = r * bank_row_bytes + bx;
                const uint8_t now = board.bank_byte(b, off);
                if (now == copy[off]) continue;
                diff[off] |= static_cast<uint8_t>(now ^ copy[off]);
                copy[off] = now;
            }
        }
    }
    picture_diff d;
    if (first) return d;
    for (unsigned g = 0; g < banks_per_plane; ++g) {
        if (!groups[g]) continue;
        const uint8_t* diff = diff_.data() + size_t{g} * bank_bytes;
        const unsigned rows = std::min(bank_rows, height_ - g * bank_rows);
        for (unsigned r = 0; r < rows; ++r)
            for (unsigned bx = 0; bx < row_bytes; ++bx) {
                const uint8_t c = diff[r * bank_row_bytes + bx];
                if (c == 0) continue;
                for (unsigned bit = 0; bit < 8; ++bit) {
                    const unsigned x = bx * 8 + bit;
                    if ((c & (0x80u >> bit)) != 0 && x < width_) d.add(x, g * bank_rows + r);
                }
            }
    }
    return d;
}

} // namespace vuv::host
