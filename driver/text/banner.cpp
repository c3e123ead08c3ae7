// The banner reads its two texts from the image's data segment, where the
// host can read the same description by far pointer.
#include "banner.h"

#include "../driver.h"
#include "../frame/image_layout.h"
#include "../hw.h"
#include "cell_text.h"

namespace vuv::text {
namespace {

constexpr uint16_t banner_row = 28;   // the cells' bottom row: glyphs on rows 21..28
// Both texts are far shorter; the bound only keeps a damaged data segment
// from sending the walk through memory without end.
constexpr uint16_t longest_text = 256;

uint16_t draw_banner_text(driver& d, uint16_t offset, uint16_t sx) {
    for (uint16_t i = 0; i < longest_text; ++i) {
        // Bit 7 is dropped first, so the banner never draws an overline.
        const uint8_t ch = hw::peek8(d.data_seg, u16(offset + i)) & 0x7F;
        if (ch == 0) break;
        // CR and LF (any control byte) take their cell but draw nothing.
        if (ch >= 0x20) blit_glyph(d, ch, sx, banner_row);
        sx = u16(sx + 8);
    }
    return sx;
}

} // namespace

void drv_show_banner(driver& d) {
    uint16_t sx = draw_banner_text(d, frame::image_layout::description_offset, 0);
    draw_banner_text(d, frame::image_layout::version_offset, sx);
}

} // namespace vuv::text
