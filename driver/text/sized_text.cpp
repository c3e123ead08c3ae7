// Sized text. At size 1 and divisor 1 the cells look the same and cost far
// less, so strings go there; everything else is stroked.
#include "sized_text.h"

#include "../driver.h"
#include "../lines/clip.h"
#include "fonts.h"

namespace vuv::text {
namespace {

constexpr uint16_t symbol_set_base = 0x80;
constexpr uint16_t font_entries = 160;

// A lone symbol code or space at size 1 still goes to the strokes: the cell
// font has no glyph for it. Bytes from 0x80 up count as characters.
bool lone_symbol(const text_string& str) {
    return str.byte(0) == 1 && str.byte(1) <= 0x20;
}

void stroke_glyph(driver& d, uint16_t entry, int32_t s) {
    if (entry >= font_entries) return;
    uint16_t w = stroke_font_index[entry];
    // Bounded by the table's size as well as by the end word, so that no
    // list can lead the walk off the font.
    for (; w < stroke_steps_words; ++w) {
        const uint16_t word = stroke_steps[w];
        if (word == stroke_end) break;
        const stroke_step st = decode_stroke_step(word);
        // Products in 32 bits, kept to their low 16: a size the host should
        // not have asked for wraps instead of trapping.
        const int16_t dx = s16(st.dx * s);
        const int16_t dy = s16(st.dy * s);
        if (st.pen) {
            lines::drv_line_rel(d, dx, dy);
        } else {
            d.state.place.pos_x = s16(d.state.place.pos_x + dx);
            d.state.place.pos_y = s16(d.state.place.pos_y + dy);
        }
    }
}

// The copied C string is never the escape; the flag goes all the same.
void sized_from_buffer(driver& d, int16_t size) {
    const text_string str = buffer_string(d);
    if (size == 1 && d.state.scale_divisor == 1 && !lone_symbol(str)) {
        draw_cell_text(d, str);
    } else {
        draw_stroke_text(d, str, size);
    }
    d.text.symbol_set_flag = 0;
}

} // namespace

void draw_stroke_text(driver& d, const text_string& str, int16_t size) {
    const int16_t x = d.state.place.pos_x;
    const int16_t y = d.state.place.pos_y;
    const uint8_t n = str.byte(0);

    if (n != 0 && size != 0) {
        // |size| taken in 32 bits: -32768 has no 16-bit magnitude.
        const int32_t s = abs32(size);
        int16_t ox = 0, oy = 0;
        if (size < 0) {
            ox = s16(-8 * s);
            oy = s16(10 * s);
            // Undone by the first character's step, which lands on (x, y).
            d.state.place.pos_x = s16(d.state.place.pos_x + 8 * s);
            d.state.place.pos_y = s16(d.state.place.pos_y - 10 * s);
        }
        for (uint16_t i = 1; i <= n; ++i) {
            d.state.place.pos_x = s16(d.state.place.pos_x + ox);
            d.state.place.pos_y = s16(d.state.place.pos_y + oy);
            const uint8_t ch = str.byte(i);
            if (ch & 0x80) {
                const int16_t px = d.state.place.pos_x;
                const int16_t py = d.state.place.pos_y;
                d.state.place.pos_y = s16(py - 8 * s);
                lines::drv_line_rel(d, s16(8 * s), 0);
                d.state.place.pos_x = px;
                d.state.place.pos_y = py;
            }
            const uint16_t code = ch & 0x7F;
            uint16_t entry = code;
            if (d.text.symbol_set_flag) {
                d.text.symbol_set_flag = 0;
                if (code < 0x20) entry = u16(symbol_set_base + code);
            }
            stroke_glyph(d, entry, s);
        }
    }

    d.state.place.pos_x = x;
    d.state.place.pos_y = y;
    d.text.symbol_set_flag = 0;
}

void drv_sized_text(driver& d, const text_string& str, int16_t x, int16_t y, int16_t size) {
    // The escape: an empty string whose next byte is 0xFF. It changes
    // nothing but the flag, not even the current position.
    if (str.byte(0) == 0 && str.byte(1) == 0xFF) {
        d.text.symbol_set_flag = 1;
        return;
    }
    if (size == 1 && d.state.scale_divisor == 1 && !lone_symbol(str)) {
        drv_text(d, str, x, y);
        d.text.symbol_set_flag = 0;
        return;
    }
    d.state.place.pos_x = x;
    d.state.place.pos_y = y;
    draw_stroke_text(d, str, size);
}

void drv_sized_text_rel(driver& d, const text_string& str, int16_t dx, int16_t dy, int16_t size) {
    if (size == 1 && d.state.scale_divisor == 1 && !lone_symbol(str)) {
        drv_text_rel(d, str, dx, dy);
        d.text.symbol_set_flag = 0;
        return;
    }
    d.state.place.pos_x = s16(d.state.place.pos_x + dx);
    d.state.place.pos_y = s16(d.state.place.pos_y + dy);
    draw_stroke_text(d, str, size);
}

void drv_sized_text_cstr(driver& d, int16_t max_index, far_ptr str, int16_t x, int16_t y,
                         int16_t size) {
    d.state.place.pos_x = x;
    d.state.place.pos_y = y;
    load_text_buffer(d, max_index, str);
    sized_from_buffer(d, size);
}

void drv_sized_text_cstr_rel(driver& d, int16_t max_index, far_ptr str, int16_t dx, int16_t dy,
                             int16_t size) {
    d.state.place.pos_x = s16(d.state.place.pos_x + dx);
    d.state.place.pos_y = s16(d.state.place.pos_y + dy);
    load_text_buffer(d, max_index, str);
    sized_from_buffer(d, size);
}

} // namespace vuv::text
