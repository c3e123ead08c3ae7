// The band capture and the probe's built-in geometry, where the earlier
// tests leave gaps: odd pitches, what the window walk costs, band ends at
// the last row, and a session without a board.
#include "tests/frame/frame_test.h"

namespace vuv::test {
namespace {

class audit_capture : public frame_test {
protected:
    uint8_t band(uint16_t seg, uint32_t i) {
        return m().mem.read8(static_cast<uint16_t>(seg + (i >> 4)), i & 15);
    }
    void fill_band(uint16_t seg, uint32_t bytes, uint8_t junk) {
        for (uint32_t i = 0; i < bytes; ++i) m().mem.write8(static_cast<uint16_t>(seg + (i >> 4)), i & 15, junk);
    }
};

// Width 1000: 125 bytes a row, an odd pitch. Band rows follow each other
// every 125 bytes, and the hidden bytes of a frame-buffer row (from byte
// 125 on) never reach the band.
TEST_F(audit_capture, an_odd_pitch_packs_rows_and_leaves_the_hidden_bytes_out) {
    reset(pc::machine_config{.device = {.width = 1000, .height = 768}});
    ASSERT_EQ(open(1), 0);
    board().set_pixel(999, 10, 1);     // plane 3, last byte of the row
    board().set_pixel(0, 11, 8);       // plane 0, first byte of the next row
    for (unsigned plane = 0; plane < 4; ++plane) {
        for (unsigned y = 9; y < 12; ++y) {
            board().set_bank_byte(0x20 * plane, y * 256 + 125, 0xFF);   // hidden columns 1000-1007
        }
    }
    const uint16_t seg = work_buffer();
    fill_band(seg, 500, 0x5C);
    const host::call_result r = call("drv_capture_band", {9, 3});
    EXPECT_EQ(output(r, "pitch"), 125);
    std::vector<uint8_t> want(375, 0);
    want[125 + 124] = 0x01;
    want[250] = 0x80;
    for (uint32_t i = 0; i < want.size(); ++i) ASSERT_EQ(band(seg, i), want[i]) << "byte " << i;
    EXPECT_EQ(band(seg, 375), 0x5C);
}

// One selection per plane plus one per bank crossing, and only the
// row's shown bytes are read from the window.
TEST_F(audit_capture, the_walk_selects_once_a_plane_and_once_a_crossing) {
    ASSERT_EQ(open(1), 0);
    struct walk_case {
        uint16_t first, count;
        uint64_t selects, read_bytes;
    } cases[] = {
        {1, 10, 4, 4 * 10 * 200},
        {0, 64, 4, 4 * 64 * 200},   // ends on a bank's last row: no selection after it
        {60, 8, 8, 4 * 8 * 200},
        {100, 30, 8, 4 * 30 * 200},
    };
    for (const walk_case& c : cases) {
        SCOPED_TRACE(c.first);
        board().reset_counters();
        call("drv_capture_band", {c.first, c.count});
        EXPECT_EQ(board().counters().bank_selects, c.selects);
        EXPECT_EQ(board().counters().window_read_bytes, c.read_bytes);
        EXPECT_EQ(board().counters().window_write_bytes, 0u);
    }
}

// A band that ends on the last row, or runs past it, takes every row up
// to max_y and leaves the rest of the band 0.
TEST_F(audit_capture, a_band_ends_at_the_last_row) {
    ASSERT_EQ(open(1), 0);
    for (unsigned y = 1260; y < 1280; ++y) board().set_pixel((y % 200) * 8, y, 8);
    const uint16_t seg = work_buffer();
    struct end_case {
        uint16_t first, count, on_screen;
    } cases[] = {{1270, 10, 10}, {1275, 10, 5}, {1260, 19, 19}};
    for (const end_case& c : cases) {
        SCOPED_TRACE(c.first);
        fill_band(seg, 4000, 0xEE);
        call("drv_capture_band", {c.first, c.count});
        for (unsigned r = 0; r < c.count; ++r) {
            const unsigned y = c.first + r;
            for (unsigned k = 0; k < 200; ++k) {
                const uint8_t want = r < c.on_screen && k == y % 200 ? 0x80 : 0x00;
                ASSERT_EQ(band(seg, r * 200 + k), want) << "row " << y << " byte " << k;
            }
        }
        EXPECT_EQ(band(seg, c.count * 200u), 0xEE);
    }
}

// No ZOZAVEV$: the built-in geometry stays (extent, pitch 200, the table
// sized by 1600) and there are no planes to capture from.
TEST_F(audit_capture, without_a_board_the_built_in_geometry_has_no_planes) {
    reset(pc::machine_config{.device_present = false});
    const auto before = used_blocks();
    ASSERT_EQ(open(10), 10);
    EXPECT_EQ(table_block(before), 2001);
    const host::call_result e = call("drv_get_extent");
    EXPECT_EQ(output(e, "max_x"), 1599);
    EXPECT_EQ(output(e, "max_y"), 1279);
    board().set_pixel(0, 0, 15);
    board().set_pixel(1599, 1, 8);
    const uint16_t seg = work_buffer();
    fill_band(seg, 400, 0x99);
    board().reset_counters();
    const host::call_result r = call("drv_capture_band", {0, 2});
    EXPECT_EQ(output(r, "pitch"), 200);
    for (uint32_t i = 0; i < 400; ++i) ASSERT_EQ(band(seg, i), 0) << "byte " << i;
    EXPECT_EQ(board().counters().port_writes + board().counters().window_read_bytes, 0u);
}

} // namespace
} // namespace vuv::test
