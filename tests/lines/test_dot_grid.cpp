// Dot grids over the window, laid out in screen pixels, and point patterns
// read from a host list and plotted through the window.
#include <vector>

#include "tests/lines/lines_test.h"

namespace vuv::test {
namespace {

using host::arg;

pixels grid(unsigned x0, unsigned y0, unsigned step, unsigned columns, unsigned rows) {
    std::vector<point> out;
    for (unsigned r = 0; r < rows; ++r) {
        for (unsigned c = 0; c < columns; ++c) {
            out.push_back({static_cast<int>(x0 + c * step), static_cast<int>(y0 + r * step)});
        }
    }
    return visible(out);
}

class dot_grid : public lines_test {
protected:
    void SetUp() override {
        lines_test::SetUp();
        window(10, 20, 50, 45);
        offset(5, 7);
    }
    void pattern(int count, const std::vector<long long>& pairs) {
        call("drv_point_pattern", {count, arg::words(pairs)});
    }
};

TEST_F(dot_grid, grids_start_at_the_window_corner_moved_by_the_phase) {
    struct grid_case {
        int divisor;
        std::vector<int> args;   // spacing, or spacing, phase_x, phase_y
        pixels want;
    };
    const grid_case cases[] = {
        {1, {10}, grid(5, 7, 10, 5, 3)},
        {1, {10, 0, 0}, grid(5, 7, 10, 5, 3)},
        {1, {10, 4, 6}, grid(9, 13, 10, 4, 2)},
        // a negative phase is the same grid one spacing on
        {1, {10, -6, -4}, grid(9, 13, 10, 4, 2)},
        {1, {10, -26, -14}, grid(9, 13, 10, 4, 2)},
        // at divisor 2 a spacing of 3 becomes a step of 1 pixel
        {2, {3}, grid(5, 7, 1, 14, 9)},
        {2, {7, 3, 1}, grid(6, 7, 3, 6, 4)},
        {1, {100}, grid(5, 7, 0, 1, 1)},
        {1, {41}, grid(5, 7, 0, 1, 1)},
        {1, {40}, grid(5, 7, 40, 2, 1)},
        // phases beyond the window, and a spacing of 0, lay out nothing
        {1, {10, 41, 0}, {}},
        {1, {10, 0, 26}, {}},
        {1, {0}, {}},
        {1, {0, 3, 3}, {}},
    };
    xor_mode();
    for (const grid_case& c : cases) {
        call("drv_set_scale", {c.divisor});
        if (c.args.size() == 1) {
            call("drv_dot_grid", {c.args[0]});
        } else {
            call("drv_dot_grid_ex", {c.args[0], c.args[1], c.args[2]});
        }
        EXPECT_EQ(lit(), c.want) << "divisor " << c.divisor << " spacing " << c.args[0];
        if (c.args.size() == 1) {
            call("drv_dot_grid", {c.args[0]});
        } else {
            call("drv_dot_grid_ex", {c.args[0], c.args[1], c.args[2]});
        }
        ASSERT_EQ(nonzero(), 0u);
    }
}

TEST_F(dot_grid, dots_take_the_colour_and_the_mode) {
    color(9);
    call("drv_dot_grid", {20});
    call("drv_set_color", {12});
    call("drv_dot_grid_ex", {20, 0, 20});   // its first row lies on the second
    EXPECT_EQ(px(5, 7), 9);
    EXPECT_EQ(px(25, 7), 9);
    EXPECT_EQ(px(45, 7), 9);
    EXPECT_EQ(px(5, 27), 13);
    EXPECT_EQ(px(25, 27), 13);
    EXPECT_EQ(px(45, 27), 13);
    EXPECT_EQ(nonzero(), 6u);
}

TEST_F(dot_grid, every_dot_is_one_single_pixel_write) {
    struct write_case {
        int spacing, xmax;
        unsigned writes;   // one row of dots from screen x 0: one per dot
    };
    const write_case cases[] = {
        {2, 15, 8},     // x 0, 2, .. 14: eight dots in two bytes
        {3, 23, 8},     // x 0, 3, .. 21
        {8, 63, 8},     // one dot a byte
        {20, 100, 6},   // x 0, 20, .. 100
    };
    offset(0, 0);
    color(1);   // plane 0 alone: one window write per byte
    xor_mode();
    for (const write_case& c : cases) {
        window(0, 0, c.xmax, 0);
        board().reset_counters();
        call("drv_dot_grid", {c.spacing});
        EXPECT_EQ(board().counters().window_write_bytes, c.writes) << c.spacing;
        // Each through register 0x22, the per-pixel bank select.
        EXPECT_EQ(board().counters().bank_selects, c.writes) << c.spacing;
        EXPECT_EQ(lit(), grid(0, 0, static_cast<unsigned>(c.spacing),
                              static_cast<unsigned>(c.xmax / c.spacing + 1), 1)) << c.spacing;
        call("drv_dot_grid", {c.spacing});
        ASSERT_EQ(nonzero(), 0u);
    }
}

// With a step of 0 every dot falls on the first pixel: it is set once, and
// in XOR mode inverted columns x rows times.
TEST_F(dot_grid, a_step_of_zero_stacks_every_dot_on_the_first_pixel) {
    struct stack_case {
        int ymax;            // window y 20..ymax, x 10..50: 41 columns
        bool xor_mode;
        uint8_t want;
    };
    const stack_case cases[] = {
        {45, true, 0},     // 41 x 26 inversions
        {44, true, 15},    // 41 x 25
        {45, false, 15},
        {20, true, 15},    // 41 x 1
    };
    for (const stack_case& c : cases) {
        reset();
        ASSERT_EQ(open(4), 0);
        whole_screen();
        offset(5, 7);
        call("drv_set_scale", {2});
        if (c.xor_mode) xor_mode();
        window(10, 20, 50, c.ymax);
        call("drv_dot_grid", {1});
        EXPECT_EQ(px(5, 7), c.want) << c.ymax << (c.xor_mode ? " xor" : " set");
        EXPECT_EQ(nonzero(), c.want ? 1u : 0u);
    }
}

TEST_F(dot_grid, huge_windows_and_offsets_keep_the_dots_on_the_screen) {
    // A window over the whole 16-bit plane: only the dots that land on the
    // frame buffer are drawn, and none wraps onto another row.
    window(-32768, -32768, 32767, 32767);
    offset(0, 0);
    call("drv_dot_grid", {100});
    EXPECT_EQ(lit(), grid(0, 0, 100, 16, 13));

    // An offset that lands the corner off the top left: the grid comes in
    // from the edges.
    xor_mode();
    call("drv_dot_grid", {100});
    ASSERT_EQ(nonzero(), 0u);
    window(0, 0, 100, 100);
    offset(-16, -16);
    call("drv_dot_grid", {10});   // dots at -16, -6, 4, ... 84
    EXPECT_EQ(lit(), grid(4, 4, 10, 9, 9));

    // A window at divisor 2 with a step of 0 and 65,536 x 65,536 dots: an
    // even number of inversions, and the call comes back.
    call("drv_dot_grid", {10});
    call("drv_set_scale", {2});
    window(-32768, -32768, 32767, 32767);
    offset(7, 7);
    call("drv_dot_grid", {1});
    EXPECT_EQ(nonzero(), 0u);
    // One unit less each way: 65,535 x 65,535, an odd number.
    window(-32767, -32767, 32767, 32767);
    call("drv_dot_grid", {1});
    EXPECT_EQ(lit(), (pixels{{7, 7}}));
}

TEST_F(dot_grid, patterns_plot_the_origin_and_offsets_from_it) {
    window(0, 0, 1000, 1000);
    offset(0, 0);
    call("drv_move_to", {30, 30});
    pattern(3, {100, 100, 1, 0, 0, 2, 5, 5});
    EXPECT_EQ(lit(), (pixels{{100, 100}, {101, 100}, {100, 102}}));
    // The position is back where it was.
    call("drv_line_rel", {0, 0});
    EXPECT_EQ(px(30, 30), 15);

    pattern(0, {200, 200, 1, 1});
    pattern(1, {210, 200, 1, 1});
    pattern(-5, {220, 200, 1, 1});
    // A (0, 0) pair ends the list before count does.
    pattern(5, {300, 300, 1, 1, 0, 0, 3, 3, 4, 4});
    EXPECT_EQ(lit(), (pixels{{30, 30}, {100, 100}, {101, 100}, {100, 102}, {200, 200}, {210, 200}, {220, 200},
                             {300, 300}, {301, 301}}));
}

TEST_F(dot_grid, pattern_offsets_count_from_the_origin_and_skip_what_lies_outside) {
    window(0, 0, 100, 100);
    offset(0, 0);
    xor_mode();
    // (1, 0) twice is the same point inverted twice, not a step onward.
    pattern(4, {50, 50, 1, 0, 1, 0, 0, 1});
    EXPECT_EQ(lit(), (pixels{{50, 50}, {50, 51}}));
    pattern(4, {50, 50, 1, 0, 1, 0, 0, 1});
    ASSERT_EQ(nonzero(), 0u);

    pattern(5, {95, 95, 10, 0, 0, 3, -96, 0, 5, 5});
    EXPECT_EQ(lit(), (pixels{{95, 95}, {95, 98}, {100, 100}}));
    pattern(2, {101, 50, -1, 0});   // the origin outside, the offset inside
    EXPECT_EQ(px(100, 50), 15);
}

// Counts beyond 8,190 pairs still end the list at count.
TEST_F(dot_grid, long_patterns_stop_at_their_count) {
    window(0, 0, 1599, 1279);
    offset(0, 0);
    std::vector<long long> pairs = {100, 100};
    for (int k = 1; k <= 9000; ++k) {
        pairs.push_back(k % 100);
        pairs.push_back(k / 100);
    }
    pattern(9000, pairs);
    EXPECT_EQ(nonzero(), 9000u);
    EXPECT_EQ(px(199, 189), 15);   // pair 8999
    EXPECT_EQ(px(100, 190), 0);    // pair 9000 lies beyond count
}

} // namespace
} // namespace vuv::test
