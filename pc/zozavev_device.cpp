#include "pc/zozavev_device.h"

#include <algorithm>
#include <cstring>

namespace pc {

// Record layout, little-endian words:
//   00h version           02h "RADUR VUV\0" (10 bytes, identifies the maker)
//   0Ch width  0Eh height 10h plane row pitch in bytes (256)
//   12h banks per plane (32)  14h planes  16h-23h zero (reserved)
// The driver reads only version, width, height and planes; the rest is what
// the board's own utilities would show.
void zozavev_device::record(uint8_t out[36]) const {
    std::memset(out, 0, 36);
    auto put16 = [out](unsigned at, uint16_t v) {
        out[at] = static_cast<uint8_t>(v);
        out[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put16(0x00, s_.version);
    std::memcpy(out + 0x02, "RADUR VUV", 9);
    put16(0x0C, s_.width);
    put16(0x0E, s_.height);
    put16(0x10, 256);
    put16(0x12, 32);
    put16(0x14, s_.planes);
}

uint16_t zozavev_device::ioctl_read(uint8_t* buffer, uint16_t count, uint16_t& transferred) {
    ++reads_;
    transferred = 0;
    if (s_.refuses_read) return 0x810C;  // error, done, general failure
    uint8_t rec[36];
    record(rec);
    const uint16_t n = std::min<uint16_t>({count, s_.sends, uint16_t{36}});
    std::memcpy(buffer, rec, n);
    transferred = n;
    return 0x0100;
}

} // namespace pc
