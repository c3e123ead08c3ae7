// The identification line: the device description and the version text in
// cells along the top of the frame buffer, whatever the drawing state.
#pragma once

namespace vuv {
struct driver;
}

namespace vuv::text {

void drv_show_banner(driver& d);

} // namespace vuv::text
