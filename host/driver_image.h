// The driver image of the native build, as the bytes of its MZ file: the
// genuine image's layout with gates in its entry points. Each gate names a
// native routine of the driver, which the simulated PC's CPU carries.
#pragma once
#include <cstdint>
#include <vector>

namespace vuv::host {

std::vector<uint8_t> driver_image();

} // namespace vuv::host
