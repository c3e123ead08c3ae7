// Finding the board: its resident device ZOZAVEV$ describes it in a 36-byte
// control record, and a board of version 3.00 or later is ours.
#include "probe.h"

#include "../driver.h"
#include "../frame/image_layout.h"
#include "../hw.h"
#include "frame_buffer.h"

namespace vuv::board {
namespace {

namespace layout = frame::image_layout;

constexpr int16_t oldest_version = 0x0300;
constexpr uint16_t record_version = 0x00;
constexpr uint16_t record_width = 0x0C;
constexpr uint16_t record_height = 0x0E;
constexpr uint16_t record_planes = 0x14;

// What the frame buffer can hold: 2048 pixels a row, 32 banks of 64 rows a
// plane, four planes the plane mask can address. A device that claims more
// (or nothing at all) is held to this, so no plane, row or column loop of
// the driver can run past the frame buffer or for ever.
constexpr uint16_t widest = 2048;
constexpr uint16_t tallest = 2048;
constexpr uint16_t most_planes = 4;

uint16_t within(uint16_t v, uint16_t lowest, uint16_t highest) {
    return v < lowest ? lowest : v > highest ? highest : v;
}

uint16_t record_word(const driver& d, uint16_t field) {
    return hw::peek16(d.data_seg, static_cast<uint16_t>(layout::board_record_offset + field));
}

} // namespace

void probe_board(driver& d) {
    geometry& g = d.geo;
    g.board_present = 0;

    hw::regs open;
    open.ax = 0x3D00;   // open for reading
    open.ds = d.data_seg;
    open.dx = layout::device_name_offset;
    hw::int21(open);
    if (open.carry) return;
    const uint16_t handle = open.ax;

    hw::regs read;
    read.ax = 0x4402;   // read control data from a character device
    read.bx = handle;
    read.cx = board_record_size;
    read.ds = d.data_seg;
    read.dx = layout::board_record_offset;
    hw::int21(read);
    const bool read_ok = !read.carry;

    // Closed whatever the read did, so no handle is left behind.
    hw::regs close;
    close.ax = 0x3E00;
    close.bx = handle;
    hw::int21(close);
    if (!read_ok) return;

    if (static_cast<int16_t>(record_word(d, record_version)) < oldest_version) return;

    const uint16_t width = within(record_word(d, record_width), 1, widest);
    const uint16_t height = within(record_word(d, record_height), 1, tallest);
    const uint16_t planes = record_word(d, record_planes);
    g.board_present = 0xFFFF;
    g.max_x = static_cast<uint16_t>(width - 1);
    g.bytes_per_row = static_cast<uint16_t>(static_cast<int16_t>(width) >> 3);
    g.max_y = static_cast<uint16_t>(height - 1);
    g.max_dim = static_cast<int16_t>(width) >= static_cast<int16_t>(height) ? width : height;
    g.plane_count = planes < most_planes ? planes : most_planes;
}

} // namespace vuv::board
