// Raster images. Clipping is in world units: exact to the row at the top
// and bottom, in whole image bytes at the sides. Turned and mirrored images
// are built in the work buffer first and drawn from there.
#include "raster_image.h"

#include "../board/frame_buffer.h"
#include "../driver.h"
#include "../frame/drawing_state.h"
#include "../frame/host_memory.h"
#include "../hw.h"
#include "rect.h"

namespace vuv::areas {
namespace {

// Byte k of an image; bytes past its size read as 0 and are never fetched.
// The offset wraps in the image's segment, as every host buffer's does.
uint8_t image_byte(const image_source& img, uint32_t k) {
    if (k >= img.size) return 0;
    return frame::host_byte(far_ptr{img.off, img.seg}, k);
}

// v / divisor rounded up, for v > 0; 0 otherwise (a cut that is not there).
int16_t cut(driver& d, int16_t v) {
    if (v <= 0) return 0;
    return s16(frame::scale_value(d, u16(v + d.state.scale_divisor - 1)));
}

// v / divisor rounded toward zero.
int16_t toward_zero(driver& d, int16_t v) {
    if (v >= 0) return s16(frame::scale_value(d, u16(v)));
    return s16(-frame::scale_value(d, u16(-v)));
}

} // namespace

bool transform_image(driver& d, image_source& img, uint16_t src_max_x, uint16_t src_max_y,
                     uint8_t code) {
    const uint16_t wb = d.session.work_buffer_seg;
    if (wb == 0) return false;   // segment 0 is the interrupt vector table

    const uint32_t xs = static_cast<uint32_t>(src_max_x) + 1;
    const uint32_t ys = static_cast<uint32_t>(src_max_y) + 1;
    const uint32_t src_row = (src_max_x >> 3) + 1u;
    img.size = src_row * ys;   // the source is exactly this big

    if (code & 4) {
        // Top to bottom, whole rows, into the second region.
        if (img.size > image_region_bytes) return false;
        uint16_t at = mirror_image_offset;
        for (uint32_t i = 0; i < ys; ++i) {
            const uint32_t from = (ys - 1 - i) * src_row;
            for (uint32_t k = 0; k < src_row; ++k) {
                hw::poke8(wb, at, image_byte(img, from + k));
                at = u16(at + 1);
            }
        }
        img = image_source{wb, mirror_image_offset, src_row * ys};
        code = static_cast<uint8_t>((code ^ 2) & 3);
        if (code == 0) return true;
    }

    const bool quarter = code == 1 || code == 3;
    const uint32_t target_row = quarter ? (src_max_y >> 3) + 1u : src_row;
    const uint32_t target_size = (quarter ? xs : ys) * target_row;
    if (target_size > image_region_bytes) return false;

    // Enough zero words for (X + 9) x (Y + 9) bits, never past the region:
    // the mirrored source may lie right behind it.
    const uint32_t p = (xs + 8) * (ys + 8);
    uint32_t words = ((p / 8 + 1) / 2) + 1;
    if (words > image_region_bytes / 2) words = image_region_bytes / 2;
    hw::fill16(wb, turned_image_offset, 0, u16(words));

    for (uint32_t i = 0; i < ys; ++i) {
        for (uint32_t jb = 0; jb < src_row; ++jb) {
            const uint8_t bits = image_byte(img, i * src_row + jb);
            if (bits == 0) continue;
            for (uint32_t k = 0; k < 8; ++k) {
                const uint32_t j = jb * 8 + k;
                if (j >= xs) break;   // padding bits of the source are not turned
                if ((bits & (0x80u >> k)) == 0) continue;
                uint32_t tr, tc;
                if (code == 1) {
                    tr = src_max_x - j;
                    tc = i;
                } else if (code == 3) {
                    tr = j;
                    tc = src_max_y - i;
                } else {
                    tr = src_max_y - i;
                    tc = src_max_x - j;
                }
                const uint16_t at = u16(turned_image_offset + tr * target_row + (tc >> 3));
                hw::modify8(wb, at, [&](uint8_t b) { return static_cast<uint8_t>(b | (0x80u >> (tc & 7))); });
            }
        }
    }
    img = image_source{wb, turned_image_offset, target_size};
    return true;
}

void blit_image_rows(driver& d, const image_source& img, uint32_t first, uint16_t n, uint16_t b,
                     uint16_t stride, int16_t sx, int16_t sy) {
    if (b == 0) return;
    const uint16_t s = static_cast<uint16_t>(sx) & 7;
    const int32_t first_col = sx >> 3;   // floor, also left of the screen

    for (uint16_t t = 0; t < n; ++t) {
        const int32_t y = static_cast<int32_t>(sy) + t;
        if (y > fb_last_row) break;
        if (y < 0) continue;
        const uint32_t k0 = first + static_cast<uint32_t>(t) * stride;
        if (k0 >= img.size) break;
        const uint32_t left = img.size - k0;
        const uint16_t count = left < b ? u16(left) : b;
        const uint16_t bytes = s == 0 ? count : u16(count + 1);

        board::address_pixel(d, 0, u16(y));
        const uint16_t row_base = d.pix.offset;
        uint8_t prev = 0;
        for (uint16_t j = 0; j < bytes; ++j) {
            const uint8_t cur = j < count ? image_byte(img, k0 + j) : 0;
            const uint8_t m = s == 0 ? cur
                                     : static_cast<uint8_t>((prev << (8 - s)) | (cur >> s));
            prev = cur;
            const int32_t col = first_col + j;
            if (col < 0) continue;
            if (col > 255) break;   // the row ends here; the next row is not ours
            board::write_byte_planes(d, u16(row_base + col), m);
        }
    }
}

void drv_raster_image(driver& d, far_ptr image, uint16_t rows, uint16_t row_bytes, int16_t rel_x,
                      int16_t rel_y, uint16_t src_max_x, uint16_t src_max_y, uint16_t orientation) {
    frame::drawing_state& st = d.state;
    const int16_t x = s16(st.place.pos_x + rel_x);
    const int16_t y = s16(st.place.pos_y + rel_y);
    st.place.pos_x = x;
    st.place.pos_y = y;

    if (x > st.place.win_xmax || y > st.place.win_ymax) return;
    const uint16_t div = st.scale_divisor;
    const int16_t x_end = s16(x + 8 * static_cast<uint32_t>(row_bytes) * div);
    if (x_end < st.place.win_xmin) return;
    const int16_t y_end = s16(y + static_cast<uint32_t>(rows) * div);
    if (y_end < st.place.win_ymin) return;

    const int16_t cb = cut(d, s16(y_end - 1 - st.place.win_ymax));
    const int16_t ct = cut(d, s16(st.place.win_ymin - y));
    const int16_t cr = cut(d, s16(x_end - 1 - st.place.win_xmax));
    const int16_t cl = cut(d, s16(st.place.win_xmin - x));

    const int16_t sy = s16(toward_zero(d, s16(y - st.place.win_ymin)) + st.place.offset_y + ct);
    const int16_t sx = s16(toward_zero(d, s16(x - st.place.win_xmin)) + st.place.offset_x);

    // A null pointer is no image; reading it would draw the vector table.
    if (image.seg == 0) return;
    image_source img{image.seg, image.off, static_cast<uint32_t>(rows) * row_bytes};
    const uint8_t code = static_cast<uint8_t>(orientation);

    if (cl == 0 && cr == 0) {
        const int16_t n = s16(rows - ct - cb);
        if (n <= 0) return;
        if (code != 0 && !transform_image(d, img, src_max_x, src_max_y, code)) return;
        blit_image_rows(d, img, static_cast<uint32_t>(ct) * row_bytes, u16(n), row_bytes, row_bytes,
                        sx, sy);
        return;
    }

    const uint16_t lb = u16((u16(cl) + 7) >> 3);
    const uint16_t rb = u16((u16(cr) + 7) >> 3);
    const int16_t w = s16(row_bytes - lb - rb);
    if (w <= 0) return;
    int16_t n = s16(rows - cb);
    if (n <= 0) return;
    n = s16(n - ct);
    if (n <= 0) return;
    if (code != 0 && !transform_image(d, img, src_max_x, src_max_y, code)) return;
    blit_image_rows(d, img, static_cast<uint32_t>(ct) * row_bytes + lb, u16(n), u16(w), row_bytes,
                    s16(sx + 8 * lb), sy);
}

} // namespace vuv::areas
