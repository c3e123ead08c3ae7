// The drawing state, its saved copy, the scale table and the world-to-screen
// mapping.
#include "drawing_state.h"

#include "../board/frame_buffer.h"
#include "../driver.h"
#include "../hw.h"
#include "colors.h"
#include "session.h"

namespace vuv::frame {
namespace {

// The quotient the table would hold, for lookups the table cannot answer.
// A divisor of 0 means "no division" here, as a freshly allocated table
// (entry i = i) would answer.
uint16_t computed_entry(uint16_t divisor, uint16_t index) {
    if (divisor == 0) return index;
    return static_cast<uint16_t>(index / divisor);
}

} // namespace

uint16_t scale_entry(driver& d, uint16_t index) {
    const session_state& s = d.session;
    // Only a table built for (or allocated with) the current divisor is
    // read, and never past the end of its DOS block.
    if (s.scale_table_seg != 0 && index < s.scale_table_entries &&
        d.state.scale_built_for == d.state.scale_divisor) {
        return hw::peek16(s.scale_table_seg, u16(index * 2));
    }
    return computed_entry(d.state.scale_divisor, index);
}

uint16_t scale_value(driver& d, uint16_t v) {
    if (d.state.scale_divisor == 1) return v;
    return scale_entry(d, v);
}

void map_to_screen(driver& d, int16_t x, int16_t y, uint16_t& sx, uint16_t& sy) {
    const place& st = d.state.place;
    const uint16_t u = u16(x - st.win_xmin);
    const uint16_t v = u16(y - st.win_ymin);
    sx = u16(scale_value(d, u) + st.offset_x);
    sy = u16(scale_value(d, v) + st.offset_y);
}

bool world_to_screen(driver& d, int16_t x, int16_t y, uint16_t& sx, uint16_t& sy) {
    const place& st = d.state.place;
    if (x < st.win_xmin || x > st.win_xmax || y < st.win_ymin || y > st.win_ymax) return false;
    map_to_screen(d, x, y, sx, sy);
    return true;
}

void plot_world_point(driver& d, int16_t dx, int16_t dy) {
    const int16_t x = s16(d.state.place.pos_x + dx);
    const int16_t y = s16(d.state.place.pos_y + dy);
    uint16_t sx = 0, sy = 0;
    if (!world_to_screen(d, x, y, sx, sy)) return;
    // An offset that lands off the frame buffer drops the pixel rather than
    // letting its address wrap onto another row or plane.
    if (!board::in_frame(static_cast<int16_t>(sx), static_cast<int16_t>(sy))) return;
    board::address_pixel(d, sx, sy);
    board::write_pixel_planes(d);
}

void build_scale_table(driver& d, uint16_t divisor) {
    const uint16_t seg = d.session.scale_table_seg;
    const uint16_t room = d.session.scale_table_entries;
    if (seg == 0) return;
    const uint32_t product = static_cast<uint32_t>(divisor) * d.geo.max_dim;
    // Below 32768 the whole larger screen dimension fits; beyond it the
    // table covers at most 32767 world units. (product 0 means divisor 0,
    // which writes zero copies of every value: nothing.)
    const uint16_t n = product < 32768 ? d.geo.max_dim : static_cast<uint16_t>(32767 / divisor);
    // A divisor larger than the table was sized for, or a board larger than
    // the one it was sized with, stops at the end of the block.
    uint16_t index = 0;
    for (uint16_t v = 0; v < n; ++v) {
        for (uint16_t c = 0; c < divisor; ++c) {
            if (index >= room) return;
            hw::poke16(seg, u16(index * 2), v);
            ++index;
        }
    }
}

void drv_move_to(driver& d, int16_t x, int16_t y) {
    d.state.place.pos_x = x;
    d.state.place.pos_y = y;
}

void drv_move_rel(driver& d, int16_t dx, int16_t dy) {
    d.state.place.pos_x = s16(d.state.place.pos_x + dx);
    d.state.place.pos_y = s16(d.state.place.pos_y + dy);
}

void drv_set_window(driver& d, int16_t xmin, int16_t ymin, int16_t xmax, int16_t ymax) {
    // Taken as given: a reversed window simply contains no point.
    d.state.place.win_xmin = xmin;
    d.state.place.win_ymin = ymin;
    d.state.place.win_xmax = xmax;
    d.state.place.win_ymax = ymax;
}

void drv_set_offset(driver& d, uint16_t x, uint16_t y) {
    d.state.place.offset_x = x;
    d.state.place.offset_y = y;
}

void drv_set_scale(driver& d, uint16_t divisor) {
    drawing_state& st = d.state;
    // Divisor 1 never touches the table, so going back to the previous
    // divisor later costs no rebuild.
    if (divisor == 1) {
        st.scale_divisor = 1;
        return;
    }
    if (divisor != st.scale_built_for) build_scale_table(d, divisor);
    st.scale_built_for = divisor;
    st.scale_divisor = divisor;
}

uint16_t drv_get_scale(driver& d) { return d.state.scale_divisor; }

void drv_get_extent(driver& d, far_ptr max_x_out, far_ptr max_y_out) {
    put_host_word(d, max_x_out, d.geo.max_x);
    put_host_word(d, max_y_out, d.geo.max_y);
}

void drv_save_state(driver& d) {
    d.saved.color = d.state.color;
    d.saved.scale_divisor = d.state.scale_divisor;
    d.saved.place = d.state.place;
}

void drv_restore_state(driver& d) {
    // Through the colour map in force now, so the plane mask follows.
    drv_set_color(d, d.saved.color);
    drv_set_scale(d, d.saved.scale_divisor);
    d.state.place = d.saved.place;
}

} // namespace vuv::frame
