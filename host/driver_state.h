// The driver's drawing state as a host debugger reads it from the driver's
// data: for `print state` and for warnings that need to know the window or
// the divisor. Reading goes through one function object, so that another
// build of the driver (whose data lives in simulated memory) can supply its
// own reader.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vuv::native {
class runtime;
}

namespace vuv::host {

class session;

struct driver_state_view {
    bool session_open = false;      // graphics active
    uint16_t work_buffer = 0;       // segment, 0 when none
    int16_t win_xmin = 0, win_ymin = 0, win_xmax = 0, win_ymax = 0;
    uint16_t offset_x = 0, offset_y = 0;
    uint16_t divisor = 1;
    uint8_t color = 15;
    uint8_t mode = 0;               // 0 set, 1 xor, 3 clear
    uint8_t plane_mask = 0xFF;      // bit 3-p enables plane p
    int16_t pos_x = 0, pos_y = 0;
    bool cursor_shown = false;
    uint8_t cursor_style = 0;       // 0 arrow, else cross-hair
    int16_t cursor_x = 0, cursor_y = 0;

    bool window_reversed() const { return win_xmin > win_xmax || win_ymin > win_ymax; }
    bool window_initial() const { return win_xmin == 0 && win_ymin == 0 && win_xmax == 0 && win_ymax == 0; }
};

// Empty when the driver's data cannot be read (no call has reached it yet).
using driver_state_reader = std::function<std::optional<driver_state_view>()>;

// Reads the native build's driver instance behind the session's image.
driver_state_reader native_state_reader(native::runtime& rt, session& s);
// Reads the genuine image's driver instance from the session's memory, in
// its data segment (the segment of description_ptr), at the places its
// link gave. Empty for any image but the one this build links: another
// build's file may lay its data out differently.
driver_state_reader genuine_state_reader(session& s, const std::vector<uint8_t>& image);

// "session=open work_buffer=0x8F3A window=0,0,1599,1279 offset=0,0 divisor=1
//  color=15 mode=set plane_mask=0xFF position=10,20 cursor=hidden"
std::string format_state(const driver_state_view& v);

} // namespace vuv::host
