// The span table: four bytes a world row (left x, right x), emptied for
// each band, filled by the tracer and drawn as one horizontal line a row.
#include "span_table.h"

#include "../driver.h"
#include "../hw.h"
#include "../types.h"
#include "clip.h"

namespace vuv::lines {
namespace {

uint16_t entry_offset(int32_t row_index) { return static_cast<uint16_t>(row_index * 4); }

// A table word is a world x taken in the 65536 values from base up. For
// every window that keeps two units clear of the 16-bit range's ends the
// base is -32768 and the word is the plain signed x; a window touching an
// end moves the base, so that win_xmin - 2 and win_xmax + 2, the empty
// entry's values, still compare on the right side of every x in between.
int32_t span_base_for(const frame::place& st) {
    int32_t base = -32768;
    if (st.win_xmin - 2 < base) {
        base = st.win_xmin - 2;
    } else if (st.win_xmax + 2 > base + 65535) {
        base = st.win_xmax + 2 - 65535;
    }
    return base;
}

int32_t decode_x(uint16_t word, int32_t base) {
    return base + static_cast<uint16_t>(word - static_cast<uint16_t>(base));
}

} // namespace

int32_t span_row_range(driver& d) {
    const frame::drawing_state& st = d.state;
    int32_t extent = static_cast<int32_t>(st.place.win_ymax) - st.place.win_ymin;
    if (extent < 0) return -1;
    int32_t oy = static_cast<int16_t>(st.place.offset_y);
    int32_t room = static_cast<int32_t>(d.geo.max_y) - oy;   // last pixel row below the offset
    if (room < 0) return -1;
    uint32_t world_rows = static_cast<uint32_t>(room) + 1;
    // Several world rows share a pixel row at a divisor above 1; the range
    // follows the window down to the last world row still on the screen.
    if (st.scale_divisor > 1) world_rows *= st.scale_divisor;
    if (world_rows - 1 < static_cast<uint32_t>(extent)) return static_cast<int32_t>(world_rows - 1);
    return extent;
}

void span_put(driver& d, int32_t x, int32_t y) {
    const lines::shapes_state& s = d.shapes;
    int32_t i = y - s.span_first_row;
    if (i < 0 || i >= s.span_rows) return;
    uint16_t seg = d.session.work_buffer_seg;
    uint16_t off = entry_offset(i);
    int32_t base = s.span_base;
    if (x < base) x = base;
    if (x > base + 65535) x = base + 65535;
    if (x < decode_x(hw::peek16(seg, off), base)) hw::poke16(seg, off, static_cast<uint16_t>(x));
    if (x > decode_x(hw::peek16(seg, static_cast<uint16_t>(off + 2)), base))
        hw::poke16(seg, static_cast<uint16_t>(off + 2), static_cast<uint16_t>(x));
}

void for_each_span_band(driver& d, int32_t t, int32_t shape_top, int32_t shape_bottom,
                        void (*trace)(driver&)) {
    uint16_t seg = d.session.work_buffer_seg;
    // Without a work buffer the table would land on segment 0, the
    // interrupt vectors: draw nothing instead.
    if (t < 0 || seg == 0) return;
    const frame::place& st = d.state.place;
    int32_t first = st.win_ymin;
    int32_t last = first + t;
    int32_t lo = max32(shape_top, first);
    int32_t hi = min32(shape_bottom, last);
    if (lo > hi) return;
    // The empty span: left beyond the right edge, right beyond the left.
    d.shapes.span_base = span_base_for(st);
    uint16_t empty_left = static_cast<uint16_t>(st.win_xmax + 2);
    uint16_t empty_right = static_cast<uint16_t>(st.win_xmin - 2);
    // Bands are counted from win_ymin, so that a range that fits in one
    // band has its table laid out from the window's first row.
    int32_t band = span_table_max_rows;
    for (int32_t base = first + (lo - first) / band * band; base <= hi; base += band) {
        int32_t rows = min32(last - base + 1, band);
        d.shapes.span_first_row = static_cast<int16_t>(base);
        d.shapes.span_rows = static_cast<uint16_t>(rows);
        for (int32_t i = 0; i < rows; ++i) {
            hw::poke16(seg, entry_offset(i), empty_left);
            hw::poke16(seg, static_cast<uint16_t>(entry_offset(i) + 2), empty_right);
        }
        trace(d);
        fill_spans(d);
    }
}

void fill_spans(driver& d) {
    const lines::shapes_state& s = d.shapes;
    uint16_t seg = d.session.work_buffer_seg;
    for (int32_t i = 0; i < s.span_rows; ++i) {
        int32_t left = decode_x(hw::peek16(seg, entry_offset(i)), s.span_base);
        int32_t right = decode_x(hw::peek16(seg, static_cast<uint16_t>(entry_offset(i) + 2)), s.span_base);
        if (left <= right && left <= d.state.place.win_xmax && right >= d.state.place.win_xmin) {
            int16_t row = static_cast<int16_t>(s.span_first_row + i);
            // Ends beyond the 16-bit range lie beyond the window too; the
            // line clips them there all the same.
            drv_line(d, sat16(left), row, sat16(right), row);
        }
    }
}

} // namespace vuv::lines
