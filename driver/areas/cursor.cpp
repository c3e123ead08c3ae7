// The cursor. The arrow is written straight into every plane the board has,
// over a copy of the bytes it covers kept at the end of the work buffer; the
// cross-hair is inverted twice and so needs no copy at all.
#include "cursor.h"

#include "../board/frame_buffer.h"
#include "../driver.h"
#include "../frame/colors.h"
#include "../frame/drawing_state.h"
#include "../frame/session.h"
#include "../hw.h"
#include "rect.h"

namespace vuv::areas {

const uint8_t arrow_and_mask[15] = {
    0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01, 0x00, 0x00,
    0x03, 0x03, 0x61, 0xE1, 0xF0, 0xF0, 0xF0,
};

const uint8_t arrow_or_mask[15] = {
    0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xF0,
    0xD8, 0x98, 0x0C, 0x0C, 0x06, 0x06, 0x00,
};

namespace {

constexpr uint16_t max_arrow_rows = 15;
// 128 bytes hold four planes of 15 two-byte rows; a fifth would not fit.
constexpr uint16_t max_saved_planes = 4;

uint16_t saved_planes(const driver& d) {
    return d.geo.plane_count < max_saved_planes ? d.geo.plane_count : max_saved_planes;
}

constexpr uint16_t rotate_right(uint16_t v, uint16_t s) {
    return s == 0 ? v : u16((v >> s) | (v << (16 - s)));
}

// Walks the recorded span down its rows in every saved plane.
template <typename F>
void walk_span(driver& d, F per_row) {
    const under_record& u = d.areas.under;
    board::walk_plane_rows(d, static_cast<uint8_t>(u.bank), u.offset, u.rows, saved_planes(d), per_row);
}

// Where row r of plane p lies in the save area.
uint16_t save_index(const driver& d, uint16_t p, uint16_t r) {
    return u16((p * d.areas.under.rows + r) * 2);
}

} // namespace

uint16_t cursor_save_segment(const driver& d) {
    const uint16_t wb = d.session.work_buffer_seg;
    if (wb == 0 || d.session.cursor_save_seg != u16(wb + (frame::cursor_save_offset >> 4))) return 0;
    return d.session.cursor_save_seg;
}

void draw_crosshair(driver& d, int16_t x, int16_t y, int16_t arm) {
    if (arm == 0) return;
    drv_invert_rect(d, x, s16(y - arm), x, s16(y + arm));
    drv_invert_rect(d, s16(x - arm), y, s16(x + arm), y);
}

void draw_arrow_cursor(driver& d, uint16_t rows, uint16_t sx, uint16_t sy) {
    const uint16_t seg = cursor_save_segment(d);
    // Without a save area the arrow could never be taken away again.
    if (seg == 0) return;

    under_record& u = d.areas.under;
    board::address_pixel(d, sx, sy);
    u.bank = d.pix.bank;
    u.offset = d.pix.offset;
    u.rows = rows < max_arrow_rows ? rows : max_arrow_rows;
    // The span's second byte would be byte 0 of the next row when the first
    // ends a 256-byte row; the arrow then sits wholly in the first byte
    // (sx is a multiple of 8 there), so that byte is left alone.
    u.span_bytes = (u.offset & 0xFF) == 0xFF ? 1 : 2;

    const uint16_t s = sx & 7;
    for (uint16_t r = 0; r < u.rows; ++r) {
        u.and_words[r] = swap_bytes(rotate_right(u16((arrow_and_mask[r] << 8) | 0xFF), s));
        u.or_words[r] = swap_bytes(rotate_right(u16(arrow_or_mask[r] << 8), s));
    }

    const bool pair = u.span_bytes == 2;
    walk_span(d, [&](uint16_t p, uint16_t r, uint16_t off) {
        const uint16_t i = save_index(d, p, r);
        if (pair) {
            hw::poke16(seg, i, hw::peek16(board::window_seg, off));
        } else {
            hw::poke8(seg, i, hw::peek8(board::window_seg, off));
        }
    });
    walk_span(d, [&](uint16_t, uint16_t r, uint16_t off) {
        if (pair) {
            hw::poke16(board::window_seg, off, hw::peek16(board::window_seg, off) & u.and_words[r]);
        } else {
            hw::modify8(board::window_seg, off, [&](uint8_t b) { return static_cast<uint8_t>(b & u.and_words[r]); });
        }
    });
    walk_span(d, [&](uint16_t, uint16_t r, uint16_t off) {
        if (pair) {
            hw::poke16(board::window_seg, off, hw::peek16(board::window_seg, off) | u.or_words[r]);
        } else {
            hw::modify8(board::window_seg, off, [&](uint8_t b) { return static_cast<uint8_t>(b | u.or_words[r]); });
        }
    });
    frame::set_mode_set(d);
}

void restore_cursor_under(driver& d) {
    under_record& u = d.areas.under;
    if (u.rows == 0) return;
    const uint16_t seg = cursor_save_segment(d);
    if (seg == 0) return;

    const bool pair = u.span_bytes == 2;
    walk_span(d, [&](uint16_t p, uint16_t r, uint16_t off) {
        const uint16_t i = save_index(d, p, r);
        if (pair) {
            hw::poke16(board::window_seg, off, hw::peek16(seg, i));
        } else {
            hw::poke8(board::window_seg, off, hw::peek8(seg, i));
        }
    });
    frame::set_mode_set(d);
}

void drv_cursor(driver& d, uint16_t show, int16_t x, int16_t y) {
    // Not a drawing slot's wrapper: drv_set_cursor_style comes here too,
    // and must still take its style when nothing can be drawn.
    if (!frame::planes_shown(d)) return;
    cursor_state& c = d.areas.cursor;
    const bool on = (show & 0xFF) != 0;

    if (c.style != 0) {
        if (c.shown != 0) {
            draw_crosshair(d, c.x, c.y, c.crosshair_arm);
            c.shown = 0;
        }
        if (on) {
            c.x = x;
            c.y = y;
            draw_crosshair(d, x, y, c.crosshair_arm);
            c.shown = 1;
        }
        return;
    }

    if (c.shown != 0) {
        restore_cursor_under(d);
        c.shown = 0;
    }
    if (!on) return;

    const frame::place& st = d.state.place;
    const int16_t rx = s16(x - st.win_xmin);
    const int16_t ry = s16(y - st.win_ymin);
    if (rx < 0 || ry < 0) return;
    // Offsets are taken as signed steps: one that pushes the arrow off the
    // left or the top leaves it hidden instead of wrapping round the row.
    const int32_t sx = static_cast<int32_t>(frame::scale_value(d, u16(rx))) + static_cast<int16_t>(st.offset_x);
    const int32_t last_x = d.geo.max_x < fb_last_col ? d.geo.max_x : fb_last_col;
    if (sx < 0 || sx + 7 > last_x) return;
    const int32_t sy = static_cast<int32_t>(frame::scale_value(d, u16(ry))) + static_cast<int16_t>(st.offset_y);
    const int32_t last_y = d.geo.max_y < fb_last_row ? d.geo.max_y : fb_last_row;
    if (sy < 0 || sy >= last_y) return;
    const int32_t rows = last_y - sy < max_arrow_rows ? last_y - sy : max_arrow_rows;

    if (cursor_save_segment(d) == 0) return;   // no session: stays hidden
    draw_arrow_cursor(d, u16(rows), u16(sx), u16(sy));
    c.shown = 1;
}

void drv_set_cursor_style(driver& d, uint16_t style, int16_t arm) {
    drv_cursor(d, 0, 0, 0);   // hidden in the style that drew it
    d.areas.cursor.style = static_cast<uint8_t>(style);
    d.areas.cursor.crosshair_arm = arm;
}

} // namespace vuv::areas
