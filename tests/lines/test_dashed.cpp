// Dashed lines: four pixels on, four off; flat lines keep the absolute
// columns 0-3 of every byte, steep lines count rows from the upper end of
// what the window leaves of them.
#include <vector>

#include "tests/lines/lines_test.h"

namespace vuv::test {
namespace {

// The solid line's pixels that the dash rule keeps, for a line drawn from
// the visible end points given.
pixels dashed_pixels(const segment& s) {
    const std::vector<point> solid = midpoint_line(s.x1, s.y1, s.x2, s.y2);
    if (solid.size() == 1) return visible(solid);
    const bool flat = std::abs(s.x2 - s.x1) > std::abs(s.y2 - s.y1);
    const int top = std::min(s.y1, s.y2);
    return visible(keep(solid, [&](const point& p) { return flat ? (p.x & 7) < 4 : (p.y - top) % 8 < 4; }));
}

pixels column(unsigned x, std::initializer_list<std::pair<unsigned, unsigned>> runs) {
    pixels out;
    for (const auto& [a, b] : runs) {
        for (unsigned y = a; y <= b; ++y) out.emplace_back(x, y);
    }
    return out;
}

class dashed : public lines_test {
protected:
    void SetUp() override {
        lines_test::SetUp();
        window(0, 0, 100, 100);
    }
    void dash(const segment& s) { call("drv_dashed_line", {s.x1, s.y1, s.x2, s.y2}); }
};

TEST_F(dashed, worked_dashes_of_flat_and_vertical_lines) {
    struct dash_case {
        segment s;
        pixels want;
    };
    const pixels row_10 = {{0, 10}, {1, 10}, {2, 10}, {3, 10}, {8, 10}, {9, 10}, {10, 10}, {11, 10}};
    const dash_case cases[] = {
        {{0, 10, 15, 10}, row_10},
        {{15, 10, 0, 10}, row_10},
        {{5, 10, 5, 25}, column(5, {{10, 13}, {18, 21}})},
        {{5, 25, 5, 10}, column(5, {{10, 13}, {18, 21}})},
        // cut at the window's top: the dashes start afresh at row 0
        {{5, -20, 5, 25}, column(5, {{0, 3}, {8, 11}, {16, 19}, {24, 25}})},
        {{5, 25, 5, -20}, column(5, {{0, 3}, {8, 11}, {16, 19}, {24, 25}})},
        // a flat span that starts mid-dash keeps the columns, not its start
        {{6, 40, 21, 40}, {{8, 40}, {9, 40}, {10, 40}, {11, 40}, {16, 40}, {17, 40}, {18, 40}, {19, 40}}},
        // a span that lies wholly in a gap draws nothing
        {{5, 60, 7, 60}, {}},
    };
    xor_mode();
    for (const dash_case& c : cases) {
        dash(c.s);
        EXPECT_EQ(lit(), c.want) << c.s;
        dash(c.s);
        ASSERT_EQ(nonzero(), 0u) << c.s;
    }
}

TEST_F(dashed, sloped_lines_keep_their_dash_rule_whichever_end_comes_first) {
    const segment cases[] = {
        {0, 0, 30, 5},     {30, 5, 0, 0},       // x-major: columns 0-3 of each byte
        {3, 70, 60, 50},   {60, 50, 3, 70},     // x-major rising
        {0, 0, 5, 30},     {5, 30, 0, 0},       // y-major: rows from the upper end
        {40, 3, 33, 50},   {33, 50, 40, 3},     // y-major leaning left
        {20, 0, 0, 20},    {0, 20, 20, 0},      // diagonal, x falling
        {50, 50, 70, 70},  {70, 70, 50, 50},    // diagonal, x rising
    };
    xor_mode();
    for (const segment& s : cases) {
        dash(s);
        EXPECT_EQ(lit(), dashed_pixels(s)) << s;
        dash(s);
        ASSERT_EQ(nonzero(), 0u) << s;
    }
}

TEST_F(dashed, a_clipped_steep_line_starts_its_dashes_at_the_window_edge) {
    // (5,-3)-(8,40) crosses row 0 at x = 5 + 3 * 3 / 43, truncated to 5.
    dash({5, -3, 8, 40});
    EXPECT_EQ(lit(), dashed_pixels({5, 0, 8, 40}));
    // With the window's top at 20 the phase restarts there, while the
    // column dashes of a flat line stay where they were.
    call("drv_set_normal_mode");
    xor_mode();
    dash({5, -3, 8, 40});
    window(0, 20, 100, 100);
    offset(0, 20);
    dash({50, 0, 53, 60});
    dash({0, 30, 40, 30});
    // (50,0)-(53,60) enters at row 20 at x = 50 + 3 * 20 / 60 = 51.
    std::vector<point> want = keep(midpoint_line(51, 20, 53, 60), [](const point& p) { return (p.y - 20) % 8 < 4; });
    for (const point& p : keep(midpoint_line(0, 30, 40, 30), [](const point& p) { return (p.x & 7) < 4; })) {
        want.push_back(p);
    }
    EXPECT_EQ(lit(), visible(want));
}

TEST_F(dashed, single_points_misses_and_the_current_position) {
    call("drv_move_to", {40, 40});
    call("drv_dashed_line_rel", {0, 0});
    EXPECT_EQ(lit(), (pixels{{40, 40}}));
    // Outside the window: nothing, but the position moves to the end.
    dash({101, 0, 150, 90});
    call("drv_dashed_line_rel", {0, 0});
    EXPECT_EQ(lit(), (pixels{{40, 40}}));
    call("drv_line_rel", {-60, 0});   // from (150, 90): clipped to 90..100
    EXPECT_EQ(lit().size(), 1u + 11u);
    EXPECT_EQ(px(90, 90), 15);
    EXPECT_EQ(px(100, 90), 15);
}

TEST_F(dashed, segments_of_a_polyline_each_start_their_own_dashes) {
    call("drv_move_to", {10, 0});
    call("drv_dashed_line_rel", {0, 5});   // rows 0-3
    call("drv_dashed_line_rel", {0, 9});   // rows 5-8 and 13-14
    EXPECT_EQ(lit(), column(10, {{0, 3}, {5, 8}, {13, 14}}));
}

// An offset that puts the top of a line above the frame buffer: the rows
// cut off there still count, so the dashes stay where the whole line had them.
TEST_F(dashed, lines_cut_by_the_frame_buffer_keep_their_dashes) {
    struct off_case {
        int off_x, off_y;
        segment world;
    };
    const off_case cases[] = {
        {0, -10, {5, 0, 5, 25}},
        {0, -10, {5, 25, 5, 0}},
        {0, -13, {20, 0, 26, 40}},
        {-30, -3, {0, 9, 80, 20}},
        {-5, -5, {0, 0, 30, 30}},
    };
    window(0, 0, 100, 100);
    xor_mode();
    for (const off_case& c : cases) {
        offset(c.off_x, c.off_y);
        const segment px{c.world.x1 + c.off_x, c.world.y1 + c.off_y, c.world.x2 + c.off_x, c.world.y2 + c.off_y};
        dash(c.world);
        EXPECT_EQ(lit(), dashed_pixels(px)) << px;
        dash(c.world);
        ASSERT_EQ(nonzero(), 0u) << px;
    }
}

} // namespace
} // namespace vuv::test
