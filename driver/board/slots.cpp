// Slots of the board subsystem.
#include "../frame/dispatch.h"

#include "../driver.h"
#include "capture.h"

namespace vuv::frame {

void slots::drv_capture_band(driver& d, const uint16_t* a, slot_result&) {
    board::drv_capture_band(d, a[0], a[1], ptr_arg(a, 2));
}

} // namespace vuv::frame
