#include "host/driver_state.h"

#include <cstdio>

#include "driver/driver.h"
#include "host/host_format.h"
#include "host/session.h"
#include "native/runtime.h"

namespace vuv::host {

driver_state_reader native_state_reader(native::runtime& rt, session& s) {
    return [&rt, &s]() -> std::optional<driver_state_view> {
        const vuv::driver* d = rt.instance_at(s.image().segment);
        if (d == nullptr) return std::nullopt;
        driver_state_view v;
        v.session_open = d->session.graphics_active != 0;
        v.work_buffer = d->session.work_buffer_seg;
        v.win_xmin = d->state.win_xmin;
        v.win_ymin = d->state.win_ymin;
        v.win_xmax = d->state.win_xmax;
        v.win_ymax = d->state.win_ymax;
        v.offset_x = d->state.offset_x;
        v.offset_y = d->state.offset_y;
        v.divisor = d->state.scale_divisor;
        v.color = d->state.color;
        v.mode = d->planes.drawing_mode;
        v.plane_mask = d->planes.plane_mask;
        v.pos_x = d->state.pos_x;
        v.pos_y = d->state.pos_y;
        v.cursor_shown = d->areas.cursor.cursor_shown != 0;
        v.cursor_style = d->areas.cursor.cursor_style;
        v.cursor_x = d->areas.cursor.cursor_x;
        v.cursor_y = d->areas.cursor.cursor_y;
        return v;
    };
}

std::string format_state(const driver_state_view& v) {
    auto pair = [](int a, int b) { return std::to_string(a) + "," + std::to_string(b); };
    const char* mode = v.mode == 0 ? "set" : v.mode == 1 ? "xor" : v.mode == 3 ? "clear" : "unknown";
    char mask[8];
    std::snprintf(mask, sizeof mask, "0x%02X", v.plane_mask);
    std::string s = std::string("session=") + (v.session_open ? "open" : "closed");
    s += " work_buffer=" + (v.work_buffer == 0 ? std::string("none") : "0x" + hex4(v.work_buffer));
    s += " window=" + pair(v.win_xmin, v.win_ymin) + "," + pair(v.win_xmax, v.win_ymax);
    s += " offset=" + pair(v.offset_x, v.offset_y);
    s += " divisor=" + std::to_string(v.divisor);
    s += " color=" + std::to_string(v.color);
    s += std::string(" mode=") + mode;
    s += std::string(" plane_mask=") + mask;
    s += " position=" + pair(v.pos_x, v.pos_y);
    s += " cursor=";
    if (!v.cursor_shown) s += "hidden";
    // The arrow is kept as a place on the screen, the cross-hair by its
    // centre in world units.
    else if (v.cursor_style == 0) s += "arrow";
    else s += "cross@" + pair(v.cursor_x, v.cursor_y);
    return s;
}

} // namespace vuv::host
