// span_table, the per-row table the arcs and the sloped thick-line fill
// share in the work buffer: without a work buffer nothing that needs it is
// drawn; a row range longer than the table is worked in bands and never
// reaches the saved screen area at byte 16384.
#include <string>
#include <vector>

#include "tests/shapes/shapes_test.h"

namespace vuv::test {
namespace {

class span_table : public shapes_test {};

TEST_F(span_table, without_a_work_buffer_only_shapes_that_need_none_are_drawn) {
    // drv_free releases the memory and leaves the display in graphics.
    call("drv_free");
    ASSERT_EQ(work_buffer_seg(), 0);
    const std::vector<uint8_t> low = memory(0, 0x4000);

    call("drv_move_to", {5, 5});
    call("drv_arc", {300, 300, 300, 200, 300, 400, 30, 11});
    call("drv_thick_line", {100, 100, 130, 110, 7, 1});
    call("drv_thick_line", {100, 200, 130, 210, 7, 2});   // not its round ends alone either
    EXPECT_EQ(nonzero(), 0u);
    EXPECT_EQ(position_pixel(), at(130, 210));
    // A table at segment 0 would land on the interrupt vectors and what
    // follows them, the first 16 KB of memory.
    EXPECT_EQ(memory(0, 0x4000), low);

    // The outline, the rectangle fill, the 45-degree fill and the filled
    // circles of the round ends need no table.
    call("drv_thick_line", {100, 300, 130, 310, 7, 0});
    EXPECT_GT(nonzero(), 50u);
    const unsigned outline = nonzero();
    call("drv_thick_line", {400, 300, 440, 300, 7, 2});
    call("drv_thick_line", {500, 300, 520, 320, 7, 1});
    EXPECT_EQ(runs(300, 390, 530), "397-443 499-504");
    EXPECT_GT(nonzero(), outline + 300u);
    EXPECT_EQ(memory(0, 0x4000), low);
}

TEST_F(span_table, rows_beyond_the_table_are_worked_in_bands_below_the_saved_area) {
    // Offset -3000 puts world row 3000 on pixel row 0, and the row range
    // runs from world row 0 to 4279: more rows than the table holds. The
    // shapes at world rows 4000 to 4200 straddle the band boundary at row
    // 4096 and must look as they do with offset 0 at rows 1000 to 1200.
    const uint16_t seg = work_buffer_seg();
    ASSERT_NE(seg, 0);
    const uint32_t saved_area = (static_cast<uint32_t>(seg) << 4) + 16384;
    for (uint32_t i = 0; i < 16512; ++i) m().mem.raw_write8(saved_area + i, static_cast<uint8_t>(i * 7 + 3));
    const std::vector<uint8_t> saved = memory(saved_area, 16512);

    call("drv_set_window", {0, 0, 1599, 8000});
    call("drv_set_offset", {0, -3000});
    call("drv_arc", {300, 4096, 300, 4000, 300, 4200, 40, 31});
    call("drv_thick_line", {600, 4000, 800, 4200, 21, 1});
    call("drv_thick_line", {1000, 4000, 1100, 4200, 21, 2});
    const auto banded = lit();
    EXPECT_EQ(memory(saved_area, 16512), saved);

    blank();
    call("drv_set_offset", {0, 0});
    call("drv_arc", {300, 1096, 300, 1000, 300, 1200, 40, 31});
    call("drv_thick_line", {600, 1000, 800, 1200, 21, 1});
    call("drv_thick_line", {1000, 1000, 1100, 1200, 21, 2});
    EXPECT_GT(banded.size(), 5000u);
    EXPECT_EQ(banded, lit());
}

} // namespace
} // namespace vuv::test
