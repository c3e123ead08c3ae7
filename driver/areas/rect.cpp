// Rectangle clear, fill and invert.
//
// The three differ in what they may touch: the clear wipes every plane the
// board has, a word at a time; the invert flips all four planes a byte at a
// time straight in the window; the fill goes through the plane-wise write so
// that it honours the colour's planes and every drawing mode.
#include "rect.h"

#include "../board/frame_buffer.h"
#include "../driver.h"
#include "../frame/colors.h"
#include "../frame/drawing_state.h"
#include "../hw.h"
#include "../lines/raster.h"

namespace vuv::areas {

const uint8_t pixel_bit_masks[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

const uint16_t left_word_masks[16] = {
    0xFFFF, 0x7FFF, 0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF,
    0x00FF, 0x007F, 0x003F, 0x001F, 0x000F, 0x0007, 0x0003, 0x0001,
};

const uint16_t right_word_masks[16] = {
    0x8000, 0xC000, 0xE000, 0xF000, 0xF800, 0xFC00, 0xFE00, 0xFF00,
    0xFF80, 0xFFC0, 0xFFE0, 0xFFF0, 0xFFF8, 0xFFFC, 0xFFFE, 0xFFFF,
};

namespace {

// A mapped edge: the window-relative value scaled, plus the offset taken as
// a signed step, so that an offset that pushes the rectangle off the top or
// the left shows as a negative pixel rather than wrapping round.
int32_t mapped(driver& d, uint16_t rel, uint16_t offset) {
    return static_cast<int32_t>(frame::scale_value(d, rel)) + static_cast<int16_t>(offset);
}

// Cuts lo..hi to 0..last; false when nothing of it is left.
bool cut_to_buffer(int32_t& lo, int32_t& hi, int32_t last) {
    if (hi < 0 || lo > last) return false;
    if (lo < 0) lo = 0;
    if (hi > last) hi = last;
    return true;
}

using worker = void (*)(driver&, uint16_t, uint16_t, uint16_t, uint16_t);
const worker workers[3] = {clear_pixel_rect, invert_pixel_rect, fill_pixel_rect};

} // namespace

void map_world_rect(driver& d, rect_op op, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    const frame::place& s = d.state.place;
    // A reversed window holds no point; cut to it, the high edge would fall
    // below the low one and wrap round.
    if (s.win_xmin > s.win_xmax || s.win_ymin > s.win_ymax) return;
    if (x1 > x2 || x1 > s.win_xmax || x2 < s.win_xmin) return;
    const uint16_t u1 = u16((x1 > s.win_xmin ? x1 : s.win_xmin) - s.win_xmin);
    const uint16_t u2 = u16((x2 < s.win_xmax ? x2 : s.win_xmax) - s.win_xmin);
    if (y1 > y2 || y1 > s.win_ymax || y2 < s.win_ymin) return;
    const uint16_t v1 = u16((y1 > s.win_ymin ? y1 : s.win_ymin) - s.win_ymin);
    const uint16_t v2 = u16((y2 < s.win_ymax ? y2 : s.win_ymax) - s.win_ymin);

    int32_t sx1 = mapped(d, u1, s.offset_x);
    int32_t sx2 = mapped(d, u2, s.offset_x);
    int32_t sy1 = mapped(d, v1, s.offset_y);
    int32_t sy2 = mapped(d, v2, s.offset_y);
    // The host keeps its window on the screen; when it does not, what lies
    // off the frame buffer is dropped instead of wrapping onto other rows.
    if (!cut_to_buffer(sx1, sx2, fb_last_col) || !cut_to_buffer(sy1, sy2, fb_last_row)) return;

    workers[static_cast<uint8_t>(op)](d, u16(sx1), u16(sy1), u16(sx2), u16(sy2));
}

void drv_clear_rect(driver& d, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    map_world_rect(d, rect_op::clear, x1, y1, x2, y2);
}

void drv_fill_rect(driver& d, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    map_world_rect(d, rect_op::fill, x1, y1, x2, y2);
}

void drv_invert_rect(driver& d, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    map_world_rect(d, rect_op::invert, x1, y1, x2, y2);
}

void clear_pixel_rect(driver& d, uint16_t sx1, uint16_t sy1, uint16_t sx2, uint16_t sy2) {
    const uint16_t rows = u16(sy2 - sy1 + 1);

    if (sx1 == sx2) {
        frame::set_mode_clear(d);
        for (uint16_t y = sy1;; ++y) {
            board::address_pixel(d, sx1, y);
            board::write_byte_planes(d, d.pix.offset, d.pix.mask);
            if (y == sy2) break;
        }
        frame::set_mode_set(d);
        return;
    }

    board::address_pixel(d, sx1, sy1);
    const uint8_t first_bank = d.pix.bank;
    const uint16_t first_offset = d.pix.offset & 0xFFFE;   // the group's first byte
    const uint16_t a = sx1 & 15;
    const uint16_t dist = u16(sx2 - (sx1 - a));

    uint16_t left_mask;
    uint16_t right_mask = 0;
    uint16_t middle_words = 0;
    bool right_word = false;
    if (dist <= 15) {
        left_mask = left_word_masks[a] & right_word_masks[dist];
    } else {
        left_mask = left_word_masks[a];
        middle_words = u16((dist >> 4) - 1);
        right_mask = right_word_masks[sx2 & 15];
        right_word = true;
    }
    // Words are read little-endian, so the table's first byte is the low one.
    const uint16_t keep_left = u16(~swap_bytes(left_mask));
    const uint16_t keep_right = u16(~swap_bytes(right_mask));

    // Plane 8 would be plane 0 again (bank numbers wrap at 256).
    const uint16_t planes = d.geo.plane_count < 8 ? d.geo.plane_count : 8;
    board::walk_plane_rows(d, first_bank, first_offset, rows, planes, [&](uint16_t, uint16_t, uint16_t off) {
        hw::poke16(board::window_seg, off, hw::peek16(board::window_seg, off) & keep_left);
        if (middle_words != 0) hw::fill16(board::window_seg, u16(off + 2), 0, middle_words);
        if (right_word) {
            const uint16_t ro = u16(off + 2 + 2 * middle_words);
            hw::poke16(board::window_seg, ro, hw::peek16(board::window_seg, ro) & keep_right);
        }
    });
    frame::set_mode_set(d);
}

void invert_pixel_rect(driver& d, uint16_t sx1, uint16_t sy1, uint16_t sx2, uint16_t sy2) {
    frame::set_mode_xor(d);
    frame::enable_all_planes(d);

    if (sx1 == sx2) {
        const uint8_t m = pixel_bit_masks[sx1 & 7];
        for (uint16_t y = sy1;; ++y) {
            board::address_pixel(d, sx1, y);
            board::write_byte_planes(d, d.pix.offset, m);
            if (y == sy2) break;
        }
    } else {
        for (uint16_t y = sy1;; ++y) {
            board::address_pixel(d, sx1, y);
            const uint8_t bank = d.pix.bank;
            const uint16_t off = d.pix.offset;
            // Always the four planes: an inverted area must come back whole
            // when it is inverted again, whatever the board reported.
            board::walk_plane_rows(d, bank, off, 1, 4, [&](uint16_t, uint16_t, uint16_t) {
                lines::for_each_span_byte(sx1, sx2, [&](uint16_t i, uint8_t m) {
                    const uint16_t o = u16(off + i);
                    hw::modify8(board::window_seg, o, [=](uint8_t b) { return static_cast<uint8_t>(b ^ m); });
                });
            });
            d.pix.bank = bank;
            if (y == sy2) break;
        }
    }
    frame::set_mode_set(d);
}

void fill_pixel_rect(driver& d, uint16_t sx1, uint16_t sy1, uint16_t sx2, uint16_t sy2) {
    if (sx1 == sx2) {
        lines::raster_line(d, s16(sx1), s16(sy1), s16(sx2), s16(sy2));
        return;
    }
    // The rows of one bank go to the board as one run, the next bank's rows
    // as the next: the same bytes, row after row, as a run a row would make.
    board::address_pixel(d, sx1, sy1);
    uint16_t y = sy1;
    bool done = false;
    while (!done) {
        board::write_run_planes(d, [&](auto byte) {
            // The cursor in a local for the run, which the compiler keeps
            // in a register, and back when the run ends.
            board::pixel_address a = d.pix;
            uint16_t r = y;
            [&] {
                for (;;) {
                    const uint16_t off = a.offset;
                    lines::for_each_span_byte(sx1, sx2, [&](uint16_t i, uint8_t m) { byte(u16(off + i), m); });
                    if (r == sy2) {
                        done = true;
                        return;
                    }
                    ++r;
                    if (a.step_row(1)) return;
                }
            }();
            d.pix = a;
            y = r;
        });
    }
    // The pixel address as addressing the last row leaves it.
    board::address_pixel(d, sx1, sy2);
}

} // namespace vuv::areas
