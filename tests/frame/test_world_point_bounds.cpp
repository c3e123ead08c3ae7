// World points whose mapped pixel lies off the frame buffer are dropped,
// not wrapped onto the other side of the screen or into another plane.
#include <gtest/gtest.h>

#include "tests/support/driver_test.h"

namespace vuv::test {
namespace {

class world_point_bounds : public driver_test {};

TEST_F(world_point_bounds, oval_points_beyond_the_frame_buffer_do_not_wrap) {
    ASSERT_EQ(open(), 0);
    guard_on();
    call("drv_set_window", {0, 0, 4000, 4000});
    call("drv_set_color", {15});
    // Pixel column 2042 is the centre: the circle of radius 12 runs past
    // the frame buffer's 2048 columns (into the hidden columns, then beyond).
    call("drv_set_offset", {2020, 100});
    call("drv_oval", {22, 50, 12, 12, 0});
    // Centre at pixel row 5: the top of the circle lies above row 0.
    call("drv_set_offset", {100, static_cast<uint16_t>(-20)});
    call("drv_oval", {50, 25, 12, 12, 0});

    // The parts inside the frame buffer are there: hidden columns 2030-2047
    // of row 150, and the visible lower part of the second circle.
    EXPECT_NE(board().plane_byte(0, 150, 253), 0);
    EXPECT_EQ(px(150, 17), 15);
    // Nothing came round to the start of the row...
    for (unsigned y = 130; y < 170; ++y) EXPECT_EQ(board().plane_byte(0, y, 0), 0) << y;
    for (unsigned y = 130; y < 170; ++y) EXPECT_EQ(board().plane_byte(0, y, 1), 0) << y;
    // ...nor into the last rows of the plane above (bank 0x1F for plane 1)
    // or the hidden bank below plane 0.
    for (unsigned off = 0x3000; off < 0x4000; ++off) ASSERT_EQ(board().bank_byte(0x1F, off), 0) << off;
    for (unsigned off = 0; off < 0x4000; ++off) ASSERT_EQ(board().bank_byte(0xFF, off), 0) << off;
    expect_no_stray_writes();
}

} // namespace
} // namespace vuv::test
