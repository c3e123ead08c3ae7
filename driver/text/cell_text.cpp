// Character-cell text. A glyph is addressed once and then written a row at
// a time through the plane-wise byte write, the pixel address stepping up
// one row (into the bank before at a bank's first row) after each.
#include "cell_text.h"

#include "../board/frame_buffer.h"
#include "../driver.h"
#include "../hw.h"
#include "fonts.h"

namespace vuv::text {
namespace {

// A plane owns 32 banks of 64 rows. Stepping above row 0 or starting
// beyond the last row would reach a hidden bank or the neighbouring
// plane's memory, so such rows are simply not written.
constexpr int16_t plane_rows = 2048;

// Which of a cell row's two frame-buffer bytes lie inside the 256-byte row.
// A cell whose column is off the left (a negative pixel column) or past byte
// 255 would otherwise land on the far side of the same row, so those bytes
// are left out; the spill of a cell in byte 255 would be byte 0 of the next
// row and is left out too.
struct cell_bytes {
    bool left;
    bool right;
};

// Eight pixels of a glyph row at bit shift s, in the row d.pix.offset lies in,
// from byte column col, handed to a run's byte().
template <typename Byte>
void write_cell_row(driver& d, Byte& byte, uint8_t s, cell_bytes in, uint16_t col, uint8_t bits) {
    const uint16_t row_start = d.pix.offset & 0xFF00;
    if (s == 0) {
        if (in.left) byte(u16(row_start + col), bits);
        return;
    }
    if (in.left) byte(u16(row_start + col), static_cast<uint8_t>(bits >> s));
    if (in.right) byte(u16(row_start + col + 1), static_cast<uint8_t>((bits << (8 - s)) & 0xFF));
}

} // namespace

uint8_t text_string::byte(uint16_t i) const {
    if (local != nullptr) return local[i & 0xFF];
    return frame::host_byte(host, i);
}

text_string buffer_string(const driver& d) {
    return text_string{far_ptr{}, d.text.buffer};
}

void load_text_buffer(driver& d, int16_t max_index, far_ptr str) {
    // Widened so that max_index 32767 asks for 32768 bytes, not for none.
    int32_t m = static_cast<int32_t>(max_index) + 1;
    if (m > 255) m = 255;
    if (m < 0) m = 0;
    uint8_t count = static_cast<uint8_t>(m);
    for (uint16_t i = 0; i < static_cast<uint16_t>(m); ++i) {
        const uint8_t b = frame::host_byte(str, i);
        if (b == 0) {
            count = static_cast<uint8_t>(i);
            break;
        }
        d.text.buffer[1 + i] = b;
    }
    d.text.buffer[0] = count;
}

void blit_glyph(driver& d, uint8_t ch, uint16_t sx, uint16_t sy) {
    const uint8_t code = ch & 0x7F;
    if (code < 0x20) return;   // control codes have no glyph, not even a bar

    int16_t row = s16(sy);
    if (row < 0) return;       // the whole cell lies above the frame buffer

    // The column is taken signed: a host offset that puts the cell left of
    // the frame buffer gives a negative column, not one near its right end.
    const int16_t first_col = static_cast<int16_t>(s16(sx) >> 3);
    if (first_col < -1 || first_col > 255) return;   // no byte of it is on a row
    const cell_bytes in{first_col >= 0, first_col + 1 <= 255};
    const uint16_t col = u16(first_col);

    board::address_pixel(d, sx, sy);
    const uint8_t s = static_cast<uint8_t>(sx & 7);
    const uint8_t* glyph = &bitmap_font[8 * (code - 0x20)];

    // The glyph's rows of one bank go to the board as one run; a step up
    // into the bank before starts the next.
    uint8_t k = 0;
    bool top = false;   // rows above the top are dropped, bar too
    while (k < 8 && !top) {
        board::write_run_planes(d, [&](auto byte) {
            for (;;) {
                if (row < plane_rows) write_cell_row(d, byte, s, in, col, glyph[k]);
                ++k;
                if (row == 0) {
                    top = true;
                    return;
                }
                const bool next_bank = d.pix.step_row(-1);
                row = s16(row - 1);
                if (next_bank || k == 8) return;
            }
        });
    }
    if (top) return;

    if ((ch & 0x80) == 0) return;
    // The overline keeps one clear row between itself and the glyph's top.
    if (row == 0) return;
    d.pix.step_row(-1);
    row = s16(row - 1);
    if (row < plane_rows)
        board::write_run_planes(d, [&](auto byte) { write_cell_row(d, byte, s, in, col, 0xFF); });
}

void draw_cell_text(driver& d, const text_string& str) {
    const frame::drawing_state& st = d.state;
    if (st.scale_divisor != 1) return;
    const uint8_t n = str.byte(0);
    if (n == 0) return;

    const int16_t x = st.place.pos_x;
    const int16_t y = st.place.pos_y;
    // Whole strings off the window go before any character is looked at.
    if (s16(x + 8 * n) < st.place.win_xmin) return;
    if (x > st.place.win_xmax) return;
    if (y > st.place.win_ymax) return;
    if (s16(y - 7) < st.place.win_ymin) return;

    const uint16_t sx = u16(x - st.place.win_xmin + st.place.offset_x);
    const uint16_t sy = u16(y - st.place.win_ymin + st.place.offset_y);

    for (uint16_t i = 0; i < n; ++i) {
        const int16_t xi = s16(x + 8 * i);
        // A cell cut by the left edge is left out and the rest go on; one
        // cut by the right edge (with a column to spare) ends the string.
        if (xi < st.place.win_xmin) continue;
        if (s16(xi + 8) > st.place.win_xmax) break;
        blit_glyph(d, str.byte(u16(i + 1)), u16(sx + 8 * i), sy);
    }
}

void drv_text(driver& d, const text_string& str, int16_t x, int16_t y) {
    d.state.place.pos_x = x;
    d.state.place.pos_y = y;
    draw_cell_text(d, str);
}

void drv_text_rel(driver& d, const text_string& str, int16_t dx, int16_t dy) {
    d.state.place.pos_x = s16(d.state.place.pos_x + dx);
    d.state.place.pos_y = s16(d.state.place.pos_y + dy);
    draw_cell_text(d, str);
}

void drv_text_cstr(driver& d, int16_t max_index, far_ptr str, int16_t x, int16_t y) {
    d.state.place.pos_x = x;
    d.state.place.pos_y = y;
    // Cells exist only at divisor 1; elsewhere not even the copy is made.
    if (d.state.scale_divisor != 1) return;
    load_text_buffer(d, max_index, str);
    draw_cell_text(d, buffer_string(d));
}

void drv_text_cstr_rel(driver& d, int16_t max_index, far_ptr str, int16_t dx, int16_t dy) {
    d.state.place.pos_x = s16(d.state.place.pos_x + dx);
    d.state.place.pos_y = s16(d.state.place.pos_y + dy);
    if (d.state.scale_divisor != 1) return;
    load_text_buffer(d, max_index, str);
    draw_cell_text(d, buffer_string(d));
}

} // namespace vuv::text
