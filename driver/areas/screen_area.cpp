// Screen area save and restore: whole frame-buffer bytes, every plane, one
// block move per row, straight between the window and the work buffer.
#include "screen_area.h"

#include "../board/frame_buffer.h"
#include "../driver.h"
#include "../frame/colors.h"
#include "../frame/session.h"
#include "../hw.h"
#include "rect.h"

namespace vuv::areas {
namespace {

// Four planes of 4096 bytes fill the region; a fifth would run past it.
constexpr uint16_t max_saved_planes = 4;

uint16_t saved_planes(const driver& d) {
    return d.geo.plane_count < max_saved_planes ? d.geo.plane_count : max_saved_planes;
}

enum class direction { to_region, to_screen };

void copy_area(driver& d, uint16_t seg, direction dir) {
    const area_record& a = d.areas.area;
    // The region holds each plane's rows one after another.
    uint16_t at = 0;
    board::walk_plane_rows(d, static_cast<uint8_t>(a.bank), a.offset, a.rows, saved_planes(d),
                           [&](uint16_t, uint16_t, uint16_t off) {
                               if (dir == direction::to_region) {
                                   hw::move8(seg, at, board::window_seg, off, a.bytes_per_row);
                               } else {
                                   hw::move8(board::window_seg, off, seg, at, a.bytes_per_row);
                               }
                               at = u16(at + a.bytes_per_row);
                           });
}

} // namespace

uint16_t area_save_segment(const driver& d) {
    const uint16_t wb = d.session.work_buffer_seg;
    if (wb == 0 || d.session.area_save_seg != u16(wb + (frame::area_save_offset >> 4))) return 0;
    return d.session.area_save_seg;
}

void drv_save_area(driver& d, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    // Whatever was waiting is replaced, also by a save that keeps nothing.
    d.areas.area_saved = 0;
    const uint16_t seg = area_save_segment(d);
    if (seg == 0) return;

    // Only the frame buffer's own 256-byte rows and 32 banks per plane are
    // copied: a row running on would wrap onto the next row, a bank onto the
    // next plane. A reversed or emptied area keeps nothing.
    int16_t x0 = s16(x1 & ~7);
    if (x0 < 0) x0 = 0;
    if (y1 < 0) y1 = 0;
    if (x2 > fb_last_col) x2 = fb_last_col;
    if (y2 > fb_last_row) y2 = fb_last_row;
    if (x2 < x0 || y2 < y1) return;

    area_record& a = d.areas.area;
    board::address_pixel(d, u16(x0), u16(y1));
    a.bank = d.pix.bank;
    a.offset = d.pix.offset;
    a.bytes_per_row = u16(((x2 - x0) >> 3) + 1);
    a.rows = u16(y2 - y1 + 1);
    if (static_cast<uint32_t>(a.rows) * a.bytes_per_row > area_plane_limit) {
        a.rows = u16(area_plane_limit / a.bytes_per_row);   // the top rows only
    }

    d.areas.area_saved = 0xFF;
    copy_area(d, seg, direction::to_region);
    frame::set_mode_set(d);
}

void drv_restore_area(driver& d) {
    if (d.areas.area_saved == 0) return;
    d.areas.area_saved = 0;
    const uint16_t seg = area_save_segment(d);
    if (seg == 0) return;
    copy_area(d, seg, direction::to_screen);
    frame::set_mode_set(d);
}

} // namespace vuv::areas
