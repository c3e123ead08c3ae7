// Where the fields a host debugger reads lie in the driver instance, as
// this 16-bit build lays it out: one absolute symbol per field
// (vuv_state_<field>_offset and _bytes). Nothing here goes into the image;
// mz_wrap reads the symbols of this object into genuine_layout.h, so the
// host reads the genuine image's state without assuming the native
// layout.
#include <cstddef>

#include "driver/driver.h"

void vuv_state_offsets() {
#define VUV_STATE_FIELD(name, path)                                                                 \
    asm volatile(".globl vuv_state_" #name "_offset\n\t.set vuv_state_" #name "_offset, %c0\n\t" \
                 ".globl vuv_state_" #name "_bytes\n\t.set vuv_state_" #name "_bytes, %c1"       \
                 :                                                                                \
                 : "i"(offsetof(vuv::driver, path)), "i"(sizeof(static_cast<vuv::driver*>(nullptr)->path)));
#include "driver/driver_state.def"
#undef VUV_STATE_FIELD
}
