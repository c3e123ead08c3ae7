// Colours pick planes and modes pick what happens to the touched bits:
// checked on real pixels of the board.
#include "driver/frame/colors.h"
#include "driver/frame/drawing_state.h"

#include "tests/frame/frame_test.h"

namespace vuv::test {
namespace {

class color_test : public frame_test {
protected:
    void SetUp() override {
        ASSERT_EQ(open(1), 0);
        whole_screen();
    }
    // One pixel at (x, 0) through the mapping, with the state as it is.
    void plot_at(int16_t x) {
        door_scope door(m());
        call("drv_move_to", {x, 0});
        frame::plot_world_point(drv(), 0, 0);
    }
    uint8_t color() { return static_cast<uint8_t>(call("drv_get_color").ax); }
};

TEST_F(color_test, each_colour_draws_its_planes) {
    // Colours 1-8 all mean plane 0 (value 8); 9-15 their own value.
    const uint8_t value[16] = {0, 8, 8, 8, 8, 8, 8, 8, 8, 9, 10, 11, 12, 13, 14, 15};
    for (uint16_t c = 0; c < 16; ++c) {
        call("drv_set_color", {c});
        EXPECT_EQ(color(), c);
        plot_at(static_cast<int16_t>(c * 3));
        EXPECT_EQ(px(c * 3, 0), value[c]) << "colour " << c;
    }
}

TEST_F(color_test, colour_word_uses_its_low_byte_and_ignores_values_above_15) {
    call("drv_set_color", {9});
    for (uint16_t bad : {16, 255, 0x0110}) {
        call("drv_set_color", {bad});
        EXPECT_EQ(color(), 9) << bad;
    }
    call("drv_set_color", {0x0105});
    EXPECT_EQ(color(), 5);
    plot_at(0);
    EXPECT_EQ(px(0, 0), 8);
}

TEST_F(color_test, set_mode_adds_planes_to_what_is_there) {
    board().set_pixel(4, 0, 6);
    call("drv_set_color", {9});
    plot_at(4);
    EXPECT_EQ(px(4, 0), 15);
    // The neighbour in the same byte keeps its bits.
    board().set_pixel(5, 0, 2);
    call("drv_set_color", {12});
    plot_at(4);
    EXPECT_EQ(px(5, 0), 2);
}

TEST_F(color_test, xor_mode_inverts_the_colours_planes_and_twice_restores) {
    board().set_pixel(7, 0, 15);
    board().set_pixel(8, 0, 5);
    call("drv_set_xor_mode");
    call("drv_set_color", {12});
    plot_at(7);
    plot_at(8);
    EXPECT_EQ(px(7, 0), 3);
    EXPECT_EQ(px(8, 0), 9);
    plot_at(7);
    plot_at(8);
    EXPECT_EQ(px(7, 0), 15);
    EXPECT_EQ(px(8, 0), 5);
}

TEST_F(color_test, xor_all_maps_every_colour_but_0_to_all_planes) {
    call("drv_set_color", {3});
    call("drv_set_xor_all");
    EXPECT_EQ(color(), 3);   // the colour itself is left alone
    board().set_pixel(0, 0, 6);
    plot_at(0);               // already all four planes, inverting
    EXPECT_EQ(px(0, 0), 9);

    call("drv_set_color", {5});
    EXPECT_EQ(color(), 15);
    plot_at(0);
    EXPECT_EQ(px(0, 0), 6);

    call("drv_set_color", {0});
    EXPECT_EQ(color(), 0);
    plot_at(0);
    EXPECT_EQ(px(0, 0), 6);
}

TEST_F(color_test, normal_mode_after_xor_all_keeps_all_planes_until_a_colour) {
    call("drv_set_color", {3});
    call("drv_set_xor_all");
    call("drv_set_normal_mode");
    plot_at(0);
    plot_at(0);   // set mode: twice is still set
    EXPECT_EQ(px(0, 0), 15);
    call("drv_set_color", {3});
    EXPECT_EQ(color(), 3);
    plot_at(2);
    EXPECT_EQ(px(2, 0), 8);
}

TEST_F(color_test, colour_0_draws_nothing_in_set_and_xor) {
    board().set_pixel(1, 0, 10);
    call("drv_set_color", {0});
    plot_at(1);
    call("drv_set_xor_mode");
    plot_at(1);
    EXPECT_EQ(px(1, 0), 10);
}

TEST_F(color_test, clear_setter_clears_exactly_the_pixel_in_all_planes) {
    board().set_pixel(9, 0, 15);
    board().set_pixel(10, 0, 15);
    call("drv_set_color", {8});
    frame::set_mode_clear(drv());
    plot_at(9);
    EXPECT_EQ(px(9, 0), 0);
    EXPECT_EQ(px(10, 0), 15);
    EXPECT_EQ(color(), 8);
}

TEST_F(color_test, colour_is_15_before_any_call) {
    reset();
    EXPECT_EQ(color(), 15);
}

// drv_set_xor_mode puts the identity map back but, like
// drv_set_normal_mode, leaves colour and plane mask for the next colour.
TEST_F(color_test, xor_mode_after_xor_all_restores_the_map_and_keeps_the_mask) {
    ASSERT_EQ(open(1), 0);
    whole_screen();
    call("drv_set_color", {10});
    call("drv_set_xor_all");
    call("drv_set_xor_mode");
    EXPECT_EQ(call("drv_get_color").ax & 0xFF, 10);
    board().set_pixel(7, 7, 0x3);
    call("drv_line", {7, 7, 7, 7});
    EXPECT_EQ(px(7, 7), 0xC);   // all four planes inverted, not colour 10's
    call("drv_set_color", {5});
    EXPECT_EQ(call("drv_get_color").ax & 0xFF, 5);   // identity again, not 15
    call("drv_line", {7, 7, 7, 7});
    EXPECT_EQ(px(7, 7), 0x4);   // plane 0 alone inverted
}

} // namespace
} // namespace vuv::test
