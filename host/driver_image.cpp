#include "host/driver_image.h"

#include "driver/frame/image.h"
#include "driver/frame/image_layout.h"

namespace vuv::host {

std::vector<uint8_t> driver_image() {
    std::vector<uint8_t> bytes(vuv::frame::image_layout::mz_file_bytes);
    bytes.resize(vuv::frame::build_image(bytes.data(), static_cast<uint32_t>(bytes.size())));
    return bytes;
}

} // namespace vuv::host
