// The band capture: four planes collapsed into one bit per pixel at the
// start of the work buffer, and never a byte outside it.
#include "driver/frame/drawing_state.h"

#include "tests/frame/frame_test.h"

namespace vuv::test {
namespace {

class capture_test : public frame_test {
protected:
    void SetUp() override { ASSERT_EQ(open(1), 0); }

    // Marks the whole work buffer so a write anywhere in it shows.
    void fill_work_buffer(uint8_t junk) {
        const uint16_t seg = work_buffer();
        for (uint32_t i = 0; i < 32896u; ++i) m().mem.write8(static_cast<uint16_t>(seg + (i >> 4)), i & 15, junk);
    }
    uint8_t band(uint32_t i) { return m().mem.read8(static_cast<uint16_t>(work_buffer() + (i >> 4)), i & 15); }
    host::call_result capture(uint16_t first, uint16_t count) { return call("drv_capture_band", {first, count}); }
};

TEST_F(capture_test, reports_where_the_band_lies) {
    const host::call_result r = capture(0, 1);
    EXPECT_EQ(output(r, "offset"), 0);
    EXPECT_EQ(output(r, "segment"), work_buffer());
    EXPECT_EQ(output(r, "pitch"), 200);
}

TEST_F(capture_test, any_plane_sets_the_bit_across_a_bank_boundary) {
    // Rows 60-67 cross from bank 0 to bank 1 in every plane.
    board().set_pixel(0, 60, 8);     // plane 0 alone
    board().set_pixel(9, 63, 1);     // plane 3 alone
    board().set_pixel(1599, 64, 4);  // plane 1, last column
    board().set_pixel(800, 67, 2);   // plane 2
    board().set_pixel(801, 67, 0);
    board().set_pixel(10, 59, 15);   // outside the band
    board().set_pixel(10, 68, 15);
    fill_work_buffer(0xAA);
    capture(60, 8);

    std::vector<uint8_t> want(8 * 200, 0);
    want[0 * 200 + 0] = 0x80;
    want[3 * 200 + 1] = 0x40;
    want[4 * 200 + 199] = 0x01;
    want[7 * 200 + 100] = 0x80;
    for (uint32_t i = 0; i < want.size(); ++i) ASSERT_EQ(band(i), want[i]) << "byte " << i;
    EXPECT_EQ(band(8 * 200), 0xAA);
}

TEST_F(capture_test, rows_below_the_screen_are_zero) {
    for (unsigned x = 0; x < 1600; x += 7) board().set_pixel(x, 1279, 3);
    fill_work_buffer(0xFF);
    capture(1279, 10);
    for (unsigned k = 0; k < 200; ++k) {
        uint8_t bits = 0;
        for (unsigned b = 0; b < 8; ++b) bits |= (8 * k + b) % 7 == 0 ? 0x80 >> b : 0;
        ASSERT_EQ(band(k), bits) << "byte " << k;
    }
    for (uint32_t i = 200; i < 2000; ++i) ASSERT_EQ(band(i), 0) << "byte " << i;
    EXPECT_EQ(band(2000), 0xFF);
}

TEST_F(capture_test, no_rows_writes_only_the_record_and_sets_mode_0) {
    call("drv_set_xor_mode");
    fill_work_buffer(0x5A);
    const host::call_result r = capture(0, 0);
    EXPECT_EQ(output(r, "segment"), work_buffer());
    EXPECT_EQ(band(0), 0x5A);
    // Set mode now: drawing the same point twice leaves it drawn.
    whole_screen();
    call("drv_set_color", {9});
    for (int i = 0; i < 2; ++i) {
        door_scope door(m());
        frame::plot_world_point(drv(), 5, 5);
    }
    EXPECT_EQ(px(5, 5), 9);
}

// The host asked for more than the buffer holds, or for rows that do not
// exist: whole rows that fit are kept, and the buffer's end is a wall.
TEST_F(capture_test, a_band_longer_than_the_work_buffer_stops_at_its_end) {
    const uint16_t seg = work_buffer();
    std::vector<uint8_t> after(16);   // the paragraph after the buffer: the next MCB
    for (uint16_t i = 0; i < 16; ++i) after[i] = m().mem.read8(static_cast<uint16_t>(seg + 2056), i);
    fill_work_buffer(0x77);
    board().set_pixel(0, 163, 8);
    board().set_pixel(0, 164, 8);
    capture(0, 500);
    EXPECT_EQ(band(163 * 200), 0x80);          // row 163: the last that fits
    for (uint32_t i = 164 * 200; i < 32896; ++i) ASSERT_EQ(band(i), 0x77) << "byte " << i;
    for (uint16_t i = 0; i < 16; ++i) EXPECT_EQ(m().mem.read8(static_cast<uint16_t>(seg + 2056), i), after[i]);
    EXPECT_TRUE(m().dos.chain_intact());
}

TEST_F(capture_test, a_band_starting_below_the_screen_is_all_zero) {
    board().set_pixel(3, 0, 15);
    fill_work_buffer(0x33);
    board().reset_counters();
    capture(1280, 4);
    capture(0xFFFF, 4);
    for (uint32_t i = 0; i < 800; ++i) ASSERT_EQ(band(i), 0) << "byte " << i;
    EXPECT_EQ(band(800), 0x33);
    EXPECT_EQ(board().counters().window_read_bytes, 0u);
}

TEST_F(capture_test, row_count_near_the_top_of_16_bits_does_not_wrap) {
    board().set_pixel(0, 1279, 8);
    fill_work_buffer(0x11);
    capture(1279, 0xFFFF);   // 1279 + 65535 wraps in 16 bits
    EXPECT_EQ(band(0), 0x80);
    for (uint32_t i = 1; i < 164 * 200; ++i) ASSERT_EQ(band(i), 0) << "byte " << i;
    EXPECT_EQ(band(164 * 200), 0x11);
}

using bare_capture_test = frame_test;

TEST_F(bare_capture_test, writes_nothing_without_a_work_buffer) {
    // Segment 0 is the interrupt vector table: nothing may land there.
    std::vector<uint8_t> low(0x600);
    for (uint32_t i = 0; i < low.size(); ++i) low[i] = m().mem.read8(0, static_cast<uint16_t>(i));
    const host::call_result r = call("drv_capture_band", {0, 10});
    EXPECT_EQ(output(r, "segment"), 0);
    for (uint32_t i = 0; i < low.size(); ++i) ASSERT_EQ(m().mem.read8(0, static_cast<uint16_t>(i)), low[i]) << i;
}

TEST_F(bare_capture_test, a_board_of_no_planes_gives_an_empty_band) {
    reset(pc::machine_config{.device = {.planes = 0}});
    ASSERT_EQ(open(1), 0);
    board().set_pixel(0, 0, 15);
    board().set_pixel(1599, 1, 15);
    const uint16_t seg = output(call("drv_capture_band", {0, 2}), "segment");
    for (uint16_t i = 0; i < 400; ++i) ASSERT_EQ(m().mem.read8(seg, i), 0) << i;
}

// Bands of other boards and of none, opened by each test itself.
class capture_geometry : public frame_test {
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
TEST_F(capture_geometry, an_odd_pitch_packs_rows_and_leaves_the_hidden_bytes_out) {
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
TEST_F(capture_geometry, the_walk_selects_once_a_plane_and_once_a_crossing) {
    ASSERT_EQ(open(1), 0);
    struct walk_case {
        uint16_t first, count;
        uint64_t selects, read_bytes;
    } cases[] = {
        {1, 10, 4, 4 * 10 * 200},
        {0, 64, 8, 4 * 64 * 200},   // ends on a bank's last row: the walk still steps on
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
TEST_F(capture_geometry, a_band_ends_at_the_last_row) {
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
TEST_F(capture_geometry, without_a_board_the_built_in_geometry_has_no_planes) {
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
