// Writes the driver image: an MZ relocatable executable whose load module
// is laid out as image_layout.h describes.
#pragma once
#include <cstdint>

namespace vuv::frame {

// Writes the whole MZ file into out (at least image_layout::mz_file_bytes
// bytes); returns the number of bytes written, 0 if out is too small.
uint32_t build_image(uint8_t* out, uint32_t capacity);

} // namespace vuv::frame
