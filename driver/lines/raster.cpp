// Pixel, span and line rasterisers. The address of a line is computed once
// and then stepped by the pixel address's own steps: a bit or a byte to the
// side, a row (and a bank at the window's edge) up or down. Flat lines
// gather the pixels of one byte into one mask and write that byte once.
#include "raster.h"

#include "../board/frame_buffer.h"
#include "../driver.h"
#include "../types.h"
#include "walk.h"

namespace vuv::lines {

const uint8_t left_byte_masks[8] = {0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
const uint8_t right_byte_masks[8] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};

namespace {

// The left four pixels of every byte: the dashes of flat lines.
constexpr uint8_t dash_mask = 0xF0;

// Steep lines keep the first four rows of every eight from their top end.
bool dash_row(uint16_t k) { return (k & 7) < 4; }

// One byte at offset, handed to a run's byte(); a mask with no pixel left
// is not written.
template <typename Byte>
void put(Byte& byte, uint16_t offset, uint8_t m, bool dashed) {
    if (dashed) m = static_cast<uint8_t>(m & dash_mask);
    if (m != 0) byte(offset, m);
}

void span(driver& d, int16_t xa, int16_t xb, int16_t y, bool dashed) {
    if (xa > xb) swap_values(xa, xb);
    // The part of the row that lies in the frame buffer; the dashes follow
    // the absolute column, so cutting the ends keeps them in place.
    if (y < 0 || y > frame_last_y || xb < 0 || xa > frame_last_x) return;
    if (xa < 0) xa = 0;
    if (xb > frame_last_x) xb = frame_last_x;

    board::address_pixel(d, u16(xa), u16(y));
    const uint16_t off = d.pix.offset;
    // The row's bytes as put() writes them, in one go.
    board::write_row_planes(d, off, [&](auto byte) {
        for_each_span_byte(u16(xa), u16(xb), [&](uint16_t i, uint8_t m) {
            if (dashed) m = static_cast<uint8_t>(m & dash_mask);
            if (m != 0) byte(i, m);
        });
    });
}

void run(driver& d, int16_t x, int16_t ya, int16_t yb, bool dashed) {
    if (ya > yb) swap_values(ya, yb);
    if (x < 0 || x > frame_last_x || yb < 0 || ya > frame_last_y) return;
    // Rows cut off above the frame buffer still count for the dash phase,
    // which starts at the upper end the caller gave.
    uint16_t k = 0;
    if (ya < 0) {
        k = u16(-static_cast<int32_t>(ya));
        ya = 0;
    }
    if (yb > frame_last_y) yb = frame_last_y;

    board::address_pixel(d, u16(x), u16(ya));
    board::pixel_address& at = d.pix;
    // The rows of one bank go to the board as one run; the next bank's
    // rows start the next.
    uint16_t rows = u16(yb - ya + 1);
    do {
        board::write_run_planes(d, [&](auto byte) {
            // The walk in locals for the run (as in x_major).
            board::pixel_address a = at;
            uint16_t r = k, left = rows;
            for (;;) {
                if (!dashed || dash_row(r)) byte(a.offset, a.mask);
                ++r;
                --left;
                const bool next_bank = a.step_row(1);
                if (next_bank || left == 0) break;
            }
            at = a;
            k = r;
            rows = left;
        });
    } while (rows != 0);
}

// Both end points on the frame buffer, x-major: one write per byte of a row.
void x_major(driver& d, int16_t x1, int16_t y1, int16_t x2, int16_t y2, bool dashed) {
    if (x1 > x2) swap_ends(x1, y1, x2, y2);
    const int16_t adx = s16(x2 - x1);
    const int16_t ady = s16(y2 > y1 ? y2 - y1 : y1 - y2);
    line_work& w = d.lines.line;
    begin_decision(w, adx, ady);
    const int16_t s = y2 > y1 ? 1 : -1;

    board::address_pixel(d, u16(x1), u16(y1));
    board::pixel_address& at = d.pix;
    uint8_t m = 0;
    int16_t x = x1;
    bool done = false;
    // The bytes of one bank go to the board as one run; a row step into
    // the next bank ends it.
    while (!done) {
        board::write_run_planes(d, [&](auto byte) {
            // The walk in locals for the run, which the compiler keeps in
            // registers (a byte stored in between could, for all it knows,
            // change the driver's own), and back when the run ends.
            board::pixel_address a = at;
            line_work e = w;
            uint8_t bits = m;
            int16_t c = x;
            [&] {
                for (;;) {
                    bits = static_cast<uint8_t>(bits | a.mask);
                    if (c == x2) {
                        put(byte, a.offset, bits, dashed);
                        done = true;
                        return;
                    }
                    c = s16(c + 1);
                    if (a.last_bit(1)) {
                        put(byte, a.offset, bits, dashed);
                        bits = 0;
                    }
                    a.step_bit(1);
                    if (minor_moves(e)) {
                        put(byte, a.offset, bits, dashed);
                        bits = 0;
                        if (a.step_row(s)) return;
                    }
                }
            }();
            at = a;
            w = e;
            m = bits;
            x = c;
        });
    }
}

// Both end points on the frame buffer, y-major or diagonal: one pixel a row.
void y_major(driver& d, int16_t x1, int16_t y1, int16_t x2, int16_t y2, bool dashed) {
    if (y1 > y2) swap_ends(x1, y1, x2, y2);
    const int16_t ady = s16(y2 - y1);
    const int16_t adx = s16(x2 > x1 ? x2 - x1 : x1 - x2);
    const int16_t s = x2 > x1 ? 1 : -1;
    line_work& w = d.lines.line;
    begin_decision(w, ady, adx);

    board::address_pixel(d, u16(x1), u16(y1));
    board::pixel_address& at = d.pix;
    uint16_t k = 0;
    bool done = false;
    // The rows of one bank go to the board as one run; the next bank's
    // rows start the next.
    while (!done) {
        board::write_run_planes(d, [&](auto byte) {
            // The walk in locals for the run (as in x_major).
            board::pixel_address a = at;
            line_work e = w;
            uint16_t r = k;
            [&] {
                for (;;) {
                    if (!dashed || dash_row(r)) byte(a.offset, a.mask);
                    if (r == u16(ady)) {
                        done = true;
                        return;
                    }
                    ++r;
                    // Both ends lie on the frame buffer, so the bit never
                    // steps off the first or the last byte of a row.
                    const bool next_bank = a.step_row(1);
                    if (minor_moves(e)) a.step_bit(s);
                    if (next_bank) return;
                }
            }();
            at = a;
            w = e;
            k = r;
        });
    }
}

// Both coordinates of a walk are monotone in k, so each reaches the frame
// buffer once and leaves it once: "entered" turns true and stays true, and
// so does "left".
bool entered(const segment_walk& w, uint32_t k) {
    int32_t x = 0, y = 0;
    w.point(k, x, y);
    const int32_t major_c = w.flat ? x : y, minor_c = w.flat ? y : x;
    const int32_t minor_last = w.flat ? frame_last_y : frame_last_x;
    return major_c >= 0 && (w.minor_step > 0 ? minor_c >= 0 : minor_c <= minor_last);
}

bool left(const segment_walk& w, uint32_t k) {
    int32_t x = 0, y = 0;
    w.point(k, x, y);
    const int32_t major_c = w.flat ? x : y, minor_c = w.flat ? y : x;
    const int32_t major_last = w.flat ? frame_last_x : frame_last_y;
    const int32_t minor_last = w.flat ? frame_last_y : frame_last_x;
    return major_c > major_last || (w.minor_step > 0 ? minor_c > minor_last : minor_c < 0);
}

// First k in lo..hi (hi + 1 when none) for which a predicate that turns
// true once and stays true holds.
template <typename P>
uint32_t first_true(uint32_t lo, uint32_t hi, P holds) {
    uint32_t end = hi + 1;
    while (lo < end) {
        const uint32_t mid = lo + (end - lo) / 2;
        if (holds(mid)) {
            end = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

// A sloped line with an end off the frame buffer: the same walk, the same
// decisions and the same dash rule, in 32 bits so that no delta wraps, and
// only the pixels that land on the frame buffer are written, each on its own.
// The stretches before and after the frame buffer cannot be drawn, so the
// walk starts where it enters (found by search, with its error term and the
// dash count of that point) and stops where it leaves.
void off_frame(driver& d, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool dashed) {
    const segment_walk w = segment_walk::between(x1, y1, x2, y2, follow::decision);
    const uint32_t first = first_true(0, w.major, [&](uint32_t k) { return entered(w, k); });
    const uint32_t end = first_true(first, w.major, [&](uint32_t k) { return left(w, k); });
    if (first >= end) return;

    w.visit(first, end, [&](uint32_t k, int32_t x, int32_t y) {
        if (dashed && !(w.flat ? (x & 7) < 4 : dash_row(u16(k)))) return;
        board::address_pixel(d, u16(x), u16(y));
        board::write_byte_planes(d, d.pix.offset, d.pix.mask);
    });
}

void draw(driver& d, int16_t x1, int16_t y1, int16_t x2, int16_t y2, bool dashed) {
    if (y1 == y2 && x1 == x2) {
        plot_pixel(d, x1, y1);
        return;
    }
    if (y1 == y2) {
        span(d, x1, x2, y1, dashed);
        return;
    }
    if (x1 == x2) {
        run(d, x1, y1, y2, dashed);
        return;
    }
    if (!board::in_frame(x1, y1) || !board::in_frame(x2, y2)) {
        off_frame(d, x1, y1, x2, y2, dashed);
        return;
    }
    const int16_t adx = s16(x2 > x1 ? x2 - x1 : x1 - x2);
    const int16_t ady = s16(y2 > y1 ? y2 - y1 : y1 - y2);
    if (adx > ady) {
        x_major(d, x1, y1, x2, y2, dashed);
    } else {
        y_major(d, x1, y1, x2, y2, dashed);
    }
}

} // namespace

void plot_pixel(driver& d, int16_t x, int16_t y) {
    if (!board::in_frame(x, y)) return;
    board::address_pixel(d, u16(x), u16(y));
    board::write_pixel_planes(d);
}

void raster_line(driver& d, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    draw(d, x1, y1, x2, y2, false);
}

void raster_dashed_line(driver& d, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    draw(d, x1, y1, x2, y2, true);
}

} // namespace vuv::lines
