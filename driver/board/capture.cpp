// Reading a band of screen rows back for a hard copy: the four planes
// collapse into one bit per pixel at the start of the work buffer.
#include "capture.h"

#include "../driver.h"
#include "../frame/colors.h"
#include "../frame/session.h"
#include "../hw.h"
#include "frame_buffer.h"

namespace vuv::board {

void drv_capture_band(driver& d, uint16_t first_row, uint16_t row_count, far_ptr band_info) {
    frame::set_mode_set(d);
    const uint16_t seg = d.session.work_buffer_seg;
    const uint16_t pitch = d.geo.bytes_per_row;
    frame::put_host_word(d, band_info, 0);
    frame::put_host_word(d, far_ptr{u16(band_info.off + 2), band_info.seg}, seg);
    frame::put_host_word(d, far_ptr{u16(band_info.off + 4), band_info.seg}, pitch);

    // Without a session there is nowhere to put the band: segment 0 would
    // be the interrupt vector table.
    if (row_count == 0 || seg == 0 || pitch == 0) return;

    // Only whole rows that fit in the work buffer are kept; the host asked
    // for more than there is room for, and the buffer's end is a hard wall.
    const uint32_t fit = frame::work_buffer_bytes / pitch;
    const uint16_t band_rows = static_cast<uint16_t>(row_count < fit ? row_count : fit);
    const uint32_t band_bytes = static_cast<uint32_t>(band_rows) * pitch;
    for (uint32_t i = 0; i + 1 < band_bytes; i += 2) hw::poke16(seg, static_cast<uint16_t>(i), 0);
    if (band_bytes & 1) hw::poke8(seg, static_cast<uint16_t>(band_bytes - 1), 0);

    // Rows below the last screen row stay 0; a band that starts below it
    // captures nothing at all.
    if (first_row > d.geo.max_y) return;
    const uint16_t on_screen = static_cast<uint16_t>(d.geo.max_y - first_row + 1);
    const uint16_t rows = band_rows < on_screen ? band_rows : on_screen;

    address_pixel(d, 0, first_row);
    // A frame-buffer row has 256 bytes; a wider pitch leaves the rest 0.
    const uint16_t copy = pitch < row_bytes ? pitch : row_bytes;
    walk_plane_rows(d, d.pix.bank, d.pix.offset, rows, d.geo.plane_count,
                    [&](uint16_t, uint16_t r, uint16_t off) {
                        const uint16_t band = u16(r * pitch);
                        uint16_t k = 0;
                        for (; k + 1 < copy; k += 2) {
                            const uint16_t at = u16(band + k);
                            hw::poke16(seg, at, static_cast<uint16_t>(hw::peek16(seg, at) |
                                                                      hw::peek16(window_seg, u16(off + k))));
                        }
                        if (k < copy) {
                            const uint16_t at = u16(band + k);
                            hw::poke8(seg, at, static_cast<uint8_t>(hw::peek8(seg, at) |
                                                                    hw::peek8(window_seg, u16(off + k))));
                        }
                    },
                    bank_step::at_boundary);
}

} // namespace vuv::board
