// The C++ side of the genuine image's entry: the one driver instance lives
// in the image's data segment, and every stub ends up here on the driver's
// own stack with the host's argument words copied beside it.
#include <cstdint>

#include "driver/driver.h"
#include "driver/frame/dispatch.h"

namespace {

// Constant-initialised: its first state is the image file's bytes, so each
// fresh load of the image starts afresh and nothing runs before the host's
// first call. The link names it, for the host's reader of its state.
constinit vuv::driver the_driver asm("vuv_driver_instance");

uint16_t code_segment() {
    uint16_t s;
    asm("movw %%cs, %0" : "=r"(s));
    return s;
}

uint16_t data_segment() {
    uint16_t s;
    asm("movw %%ds, %0" : "=r"(s));
    return s;
}

constexpr uint32_t entry_code = 0xFF;

} // namespace

// code: the slot number, or entry_code for driver_entry; args: the
// argument words in parameter order; ax_dx: AX and DX as the host left
// them (the result registers of a slot that sets none). Returns DX:AX.
extern "C" __attribute__((regparm(3), used)) uint32_t vuv_slot_call(uint32_t code, const uint16_t* args,
                                                                   uint32_t ax_dx) {
    the_driver.code_seg = code_segment();
    the_driver.data_seg = data_segment();
    vuv::slot_result r;
    r.ax = static_cast<uint16_t>(ax_dx);
    r.dx = static_cast<uint16_t>(ax_dx >> 16);
    if (code == entry_code) {
        r.ax = vuv::frame::driver_entry(the_driver, vuv::frame::ptr_arg(args, 0));
    } else if (code < vuv::frame::slot_count) {
        vuv::frame::call_slot(the_driver, code, args, r);
    }
    return r.ax | (static_cast<uint32_t>(r.dx) << 16);
}
