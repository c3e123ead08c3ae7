// Shared fixture of the text tests: an open session over the whole screen,
// and the few ways of looking at text a user has — glyph pictures, the
// bounding box of what is lit, and where the current position stands.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/text/fonts.h"
#include "tests/support/driver_test.h"

namespace vuv::test {

struct pixel_box {
    unsigned x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty = true;
    bool operator==(const pixel_box&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const pixel_box& b) {
    if (b.empty) return os << "(nothing lit)";
    return os << "(" << b.x0 << "," << b.y0 << ")-(" << b.x1 << "," << b.y1 << ")";
}

inline pixel_box box(unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
    return pixel_box{x0, y0, x1, y1, false};
}

class text_test : public driver_test {
protected:
    void SetUp() override {
        ASSERT_EQ(open(4), 0);
        whole_screen();
    }

    // The glyph of code as the cell font should put it on the screen, top
    // row first, in the grid format of art().
    static std::string glyph_art(uint8_t code) {
        std::vector<std::string> r;
        for (int k = 7; k >= 0; --k) {
            std::string row;
            const uint8_t b = code < 0x20 ? 0 : text::bitmap_font[8 * (code - 0x20) + k];
            for (int c = 0; c < 8; ++c) row += (b & (0x80 >> c)) ? '#' : '.';
            r.push_back(row);
        }
        return rows(r);
    }

    // The 8 x 8 cell whose bottom-left pixel is (x, y).
    std::string cell(unsigned x, unsigned y) const { return art(x, y - 7, 8, 8); }

    bool cell_lit(unsigned x, unsigned y) const { return cell(x, y).find('#') != std::string::npos; }

    // Bounding box of the lit pixels, optionally only inside a rectangle.
    pixel_box lit_box(unsigned rx0 = 0, unsigned ry0 = 0, unsigned rx1 = 0xFFFF,
                      unsigned ry1 = 0xFFFF) const {
        pixel_box b;
        for (auto [x, y] : lit()) {
            if (x < rx0 || x > rx1 || y < ry0 || y > ry1) continue;
            if (b.empty) {
                b = box(x, y, x, y);
                continue;
            }
            b.x0 = std::min(b.x0, x);
            b.y0 = std::min(b.y0, y);
            b.x1 = std::max(b.x1, x);
            b.y1 = std::max(b.y1, y);
        }
        return b;
    }


    static std::optional<std::pair<unsigned, unsigned>> at(unsigned x, unsigned y) {
        return std::make_pair(x, y);
    }

    // A checkerboard the tests draw over, so that "left as it was" means
    // something other than "still blank".
    void fill_pattern(unsigned x, unsigned y, unsigned w, unsigned h, uint8_t value = 9) {
        for (unsigned r = 0; r < h; ++r)
            for (unsigned c = 0; c < w; ++c)
                if ((r + c) % 2 == 0) board().set_pixel(x + c, y + r, value);
    }

    // Non-zero bytes of plane memory outside the given rows of each plane's
    // own banks: a glyph written beyond the frame buffer shows up here.
    // Banks 0x80..0xFF are never any plane's, so every byte there counts.
    unsigned bytes_outside_rows(unsigned first_row, unsigned last_row) const {
        unsigned n = 0;
        for (unsigned bank = 0; bank < pc::vuv_board::bank_count; ++bank) {
            for (unsigned off = 0; off < pc::vuv_board::bank_size; ++off) {
                if (board_const().bank_byte(bank, off) == 0) continue;
                const unsigned plane_row = (bank % 0x20) * 64 + off / 256;
                const bool in_plane = bank < 0x80;
                if (!in_plane || plane_row < first_row || plane_row > last_row) ++n;
            }
        }
        return n;
    }

    // Every non-zero byte of plane memory, shown or not.
    unsigned plane_bytes_set() const {
        unsigned n = 0;
        for (unsigned bank = 0; bank < pc::vuv_board::bank_count; ++bank)
            for (unsigned off = 0; off < pc::vuv_board::bank_size; ++off)
                n += board_const().bank_byte(bank, off) != 0;
        return n;
    }

    static unsigned glyph_pixels(uint8_t code) {
        unsigned n = 0;
        for (char c : glyph_art(code)) n += c == '#';
        return n;
    }

private:
    const pc::vuv_board& board_const() const { return const_cast<text_test*>(this)->board(); }
};

} // namespace vuv::test
