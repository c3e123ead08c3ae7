/*
 * Makes functions that copy the driver's state into a driver_state_view, and prints such a view as
 * one line of text. The field list in driver/driver_state.def is included once per use, with
 * VUV_STATE_FIELD defined to suit: a member copy, a width check at compile time or a read from
 * simulated memory. A reader keeps references to the session (the native one also to the runtime),
 * so these must outlive it.
 */
#include "host/driver_state.h"

#include <cstdio>

#include "driver/driver.h"
#include "driver/frame/image_layout.h"
#include "genuine_layout.h"
#include "host/genuine_image.h"
#include "host/host_format.h"
#include "host/session.h"
#include "native/runtime.h"

namespace vuv::host {

driver_state_reader native_state_reader(native::runtime& rt, session& s) {
    return [&rt, &s]() -> std::optional<driver_state_view> {
        // Looked up afresh on each read, by the segment the session's image has at that moment.
        const vuv::driver* d = rt.instance_at(s.image().segment);
        if (d == nullptr) return std::nullopt;
        driver_state_view v;
#define VUV_STATE_FIELD(name, path) v.name = static_cast<decltype(v.name)>(d->path);
#include "driver/driver_state.def"
#undef VUV_STATE_FIELD
        return v;
    };
}

namespace {

namespace g = vuv::frame::genuine_link;

// Each field is as wide in the 16-bit instance as in the native one: the
// reader takes its bytes as they come and gives them the native type.
#define VUV_STATE_FIELD(name, path)                                                              \
    static_assert(g::state_##name##_bytes == sizeof(static_cast<vuv::driver*>(nullptr)->path), \
                  "the genuine image keeps " #path " in another width");
#include "driver/driver_state.def"
#undef VUV_STATE_FIELD

} // namespace

driver_state_reader genuine_state_reader(session& s, const std::vector<uint8_t>& image) {
    // The field offsets hold for this one link, so a single differing byte gives a reader that is
    // always empty.
    if (image != genuine_image()) return [] { return std::optional<driver_state_view>(); };
    return [&s]() -> std::optional<driver_state_view> {
        pc::memory& mem = s.machine().mem;
        // The segment half of the far pointer description_ptr, two bytes past its offset half.
        const uint16_t data_seg = mem.read16(s.image().segment, frame::image_layout::description_ptr_offset + 2);
        const auto field = [&](uint16_t offset, uint16_t bytes) -> uint16_t {
            const auto at = static_cast<uint16_t>(g::driver_instance + offset);
            // The word is unsigned here; the cast in the macro below restores the sign, so 0xFFFF
            // read for an int16_t field becomes -1.
            return bytes == 1 ? mem.read8(data_seg, at) : mem.read16(data_seg, at);
        };
        driver_state_view v;
#define VUV_STATE_FIELD(name, path) \
    v.name = static_cast<decltype(v.name)>(field(g::state_##name##_offset, g::state_##name##_bytes));
#include "driver/driver_state.def"
#undef VUV_STATE_FIELD
        return v;
    };
}

std::string format_state(const driver_state_view& v) {
    auto pair = [](int a, int b) { return std::to_string(a) + "," + std::to_string(b); };
    // Mode 2 has no name here and prints as unknown, like anything above 3.
    const char* mode = v.mode == 0 ? "set" : v.mode == 1 ? "xor" : v.mode == 3 ? "clear" : "unknown";
    std::string s = std::string("session=") + (v.session_open ? "open" : "closed");
    s += " work_buffer=" + (v.work_buffer == 0 ? std::string("none") : "0x" + hex4(v.work_buffer));
    s += " window=" + pair(v.win_xmin, v.win_ymin) + "," + pair(v.win_xmax, v.win_ymax);
    s += " offset=" + pair(v.offset_x, v.offset_y);
    s += " divisor=" + std::to_string(v.divisor);
    s += " color=" + std::to_string(v.color);
    s += std::string(" mode=") + mode;
    s += " plane_mask=0x" + hex(v.plane_mask, 2);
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
