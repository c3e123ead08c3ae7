// One-bit raster images from the host's memory, drawn at a point relative
// to the current position, optionally turned or mirrored first.
#pragma once
#include <cstdint>

#include "../types.h"

namespace vuv {
struct driver;
}

namespace vuv::areas {

// Where an image's bytes are read from, and how many of them may be read:
// the driver never reads a host image past its stated size, nor a built
// image past what it built.
struct image_source {
    uint16_t seg = 0;
    uint16_t off = 0;      // kept below 16 so that the whole image is reachable
    uint32_t size = 0;
};

constexpr uint16_t turned_image_offset = 0;
constexpr uint16_t mirror_image_offset = 8192;
constexpr uint16_t image_region_bytes = 8192;

void drv_raster_image(driver& d, far_ptr image, uint16_t rows, uint16_t row_bytes, int16_t rel_x,
                      int16_t rel_y, uint16_t src_max_x, uint16_t src_max_y, uint16_t orientation);

// Builds the drawn image in the work buffer and points img at it; false
// (nothing built) when there is no work buffer or the result would not fit
// its region.
bool transform_image(driver& d, image_source& img, uint16_t src_max_x, uint16_t src_max_y,
                     uint8_t code);

// n rows of b bytes, row t read from byte first + t * stride of img, with
// the top-left pixel at (sx, sy). Only what falls inside the frame buffer
// is written.
void blit_image_rows(driver& d, const image_source& img, uint32_t first, uint16_t n, uint16_t b,
                     uint16_t stride, int16_t sx, int16_t sy);

} // namespace vuv::areas
