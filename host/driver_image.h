// The driver image this build makes, as the bytes of its MZ file.
#pragma once
#include <cstdint>
#include <vector>

namespace vuv::host {

std::vector<uint8_t> driver_image();

} // namespace vuv::host
