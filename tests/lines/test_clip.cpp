// Clipped solid lines in world units: the window cut with its truncation,
// the current position, the mapping to pixels, and lines whose end points
// lie far apart.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/lines/lines_test.h"

namespace vuv::test {
namespace {

class clip : public lines_test {
protected:
    // Where the current position stands, seen as the pixel a zero-length
    // line there inverts (none when it lies outside the window); the
    // picture is left as it was.
    pixels position_pixel() {
        const pixels before = lit();
        xor_mode();
        call("drv_line_rel", {0, 0});
        const pixels after = lit();
        call("drv_line_rel", {0, 0});
        call("drv_set_normal_mode");
        pixels changed;
        std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(),
                                      std::back_inserter(changed), [](const pixel& a, const pixel& b) {
                                          return a.second != b.second ? a.second < b.second : a.first < b.first;
                                      });
        return changed;
    }
};

TEST_F(clip, the_visible_part_is_the_line_between_the_truncated_crossings) {
    struct clip_case {
        segment world;
        segment visible;
    };
    const clip_case cases[] = {
        {{-10, 5, 20, 8}, {0, 6, 20, 8}},
        {{20, 8, -10, 5}, {0, 6, 20, 8}},
        // 30 / 31 and -30 / 31 truncate to 0: the crossing stays nearer the
        // point that was outside.
        {{-10, 5, 21, 8}, {0, 5, 21, 8}},
        {{-10, 8, 21, 5}, {0, 8, 21, 5}},
        {{21, 5, -10, 8}, {0, 8, 21, 5}},
        // both ends outside, through two edges
        {{-10, -10, 110, 50}, {10, 0, 100, 45}},
        {{50, -50, 80, 150}, {57, 0, 73, 100}},
        // a line on an edge is drawn in full
        {{0, 0, 0, 100}, {0, 0, 0, 100}},
        {{100, 100, 0, 100}, {0, 100, 100, 100}},
        {{-50, 30, 300, 30}, {0, 30, 100, 30}},
        {{70, 200, 70, -5}, {70, 0, 70, 100}},
    };
    window(0, 0, 100, 100);
    xor_mode();
    for (const clip_case& c : cases) {
        line(c.world.x1, c.world.y1, c.world.x2, c.world.y2);
        const pixels want = line_pixels(c.visible.x1, c.visible.y1, c.visible.x2, c.visible.y2);
        EXPECT_EQ(lit(), want) << c.world;
        line(c.visible.x1, c.visible.y1, c.visible.x2, c.visible.y2);
        EXPECT_EQ(nonzero(), 0u) << c.world;
    }
}

TEST_F(clip, lines_that_miss_the_window_draw_nothing_and_still_move_the_position) {
    const segment misses[] = {
        {10, 101, 90, 150},     // both beyond the same edge
        {-5, 10, -1, 90},       // left of it, steep
        {200, 50, 101, 50},     // right of it, flat
        {90, 115, 115, 90},     // across the corner region, missing it
        {-1000, 5, 5, -1000},   // far across the other corner
        {50, -1, 50, -1},       // one point just outside
    };
    window(0, 0, 100, 100);
    for (const segment& s : misses) {
        line(s.x1, s.y1, s.x2, s.y2);
        EXPECT_EQ(nonzero(), 0u) << s;
    }
    // The position is the last line's end point: a line from it into the
    // window starts there.
    call("drv_line_rel", {0, 41});
    EXPECT_EQ(lit(), line_pixels(50, 0, 50, 40));
}

TEST_F(clip, a_zero_length_line_plots_the_position_only_inside_the_window) {
    window(0, 0, 100, 100);
    call("drv_move_to", {100, 0});
    call("drv_line_rel", {0, 0});
    EXPECT_EQ(lit(), (pixels{{100, 0}}));
    call("drv_move_to", {101, 0});
    call("drv_line_rel", {0, 0});
    EXPECT_EQ(lit(), (pixels{{100, 0}}));
    EXPECT_EQ(position_pixel(), pixels{});   // still outside, at (101, 0)
    call("drv_move_rel", {-1, 3});
    EXPECT_EQ(position_pixel(), (pixels{{100, 3}}));
}

TEST_F(clip, relative_lines_chain_from_the_end_point) {
    call("drv_move_to", {10, 10});
    call("drv_line_rel", {20, 0});
    call("drv_line_rel", {0, 5});
    call("drv_line_rel", {-20, -5});
    call("drv_line_rel", {0, -3});   // from (10, 10), where the chain closed
    std::vector<point> all;
    for (const segment& s : {segment{10, 10, 30, 10}, segment{30, 10, 30, 15}, segment{30, 15, 10, 10},
                             segment{10, 10, 10, 7}}) {
        for (const point& p : midpoint_line(s.x1, s.y1, s.x2, s.y2)) all.push_back(p);
    }
    EXPECT_EQ(lit(), visible(all));
}

TEST_F(clip, window_minimum_offset_and_divisor_place_the_pixels) {
    window(100, 200, 500, 600);
    offset(10, 20);
    xor_mode();
    line(100, 200, 140, 220);
    EXPECT_EQ(lit(), line_pixels(10, 20, 50, 40));
    line(100, 200, 140, 220);

    call("drv_set_scale", {2});
    line(100, 200, 180, 240);   // window-relative (0,0)-(80,40): pixels (0,0)-(40,20)
    EXPECT_EQ(lit(), line_pixels(10, 20, 50, 40));
    line(100, 200, 180, 240);
    // Two world units are one pixel: this line is one pixel, plotted once.
    line(100, 200, 101, 200);
    EXPECT_EQ(lit(), (pixels{{10, 20}}));
}

TEST_F(clip, an_empty_window_draws_no_line) {
    window(50, 50, 40, 40);
    const segment lines[] = {{45, 0, 45, 100}, {0, 45, 100, 45}, {0, 0, 100, 100}, {45, 45, 45, 45}, {40, 50, 50, 40}};
    for (const segment& s : lines) line(s.x1, s.y1, s.x2, s.y2);
    EXPECT_EQ(nonzero(), 0u);
}

// End points more than 32,767 units apart: the differences would wrap in
// 16 bits, so the crossings are found in 32 bits and the true line is drawn.
TEST_F(clip, end_points_far_apart_give_the_true_line) {
    line(-32768, -32768, 32767, 32767);
    EXPECT_EQ(lit(), line_pixels(0, 0, 1279, 1279));

    call("drv_set_normal_mode");
    xor_mode();
    line(-32768, -32768, 32767, 32767);
    ASSERT_EQ(nonzero(), 0u);

    line(-30000, 50, 30000, 60);
    const pixels got = lit();
    ASSERT_EQ(got.size(), 1600u);
    for (unsigned x = 0; x < 1600; ++x) {
        EXPECT_EQ(got[x].first, x);
        // y = 50 + 10 (x + 30000) / 60000: 55 at the left edge, 55.27 at the right
        EXPECT_TRUE(got[x].second == 55 || got[x].second == 56) << x;
    }
    line(-30000, 50, 30000, 60);

    line(32767, 1000, -32768, 1010);
    EXPECT_EQ(lit().size(), 1600u);
    line(32767, 1000, -32768, 1010);
    EXPECT_EQ(nonzero(), 0u);
}

TEST_F(clip, a_delta_past_the_16_bit_range_wraps_the_end_point) {
    call("drv_move_to", {30000, 100});
    call("drv_line_rel", {10000, 0});   // ends at 40000 - 65536 = -25536
    // The line between the two stored end points crosses the whole row.
    EXPECT_EQ(lit(), line_pixels(0, 100, 1599, 100));
    call("drv_move_rel", {25636, 0});   // back to x = 100 from -25536
    call("drv_line_rel", {0, 5});
    std::vector<point> all = midpoint_line(0, 100, 1599, 100);
    for (const point& p : midpoint_line(100, 100, 100, 105)) all.push_back(p);
    EXPECT_EQ(lit(), visible(all));
}

// Random lines with end points anywhere in the 16-bit plane against a small
// window: every call returns, every pixel lies in the window and within
// reach of the true line, and drawing the line again erases it.
TEST_F(clip, any_line_in_the_plane_stays_in_the_window_near_the_true_line) {
    window(10, 20, 60, 50);
    offset(10, 20);   // pixels at the world coordinates
    xor_mode();
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> any(-32768, 32767);
    std::uniform_int_distribution<int> near(-200, 260);
    std::vector<segment> lines;
    for (int i = 0; i < 300; ++i) {
        const bool wide = i % 3 != 0;
        lines.push_back({wide ? any(rng) : near(rng), wide ? any(rng) : near(rng), near(rng), near(rng)});
    }
    // The window and a margin around it, where a stray pixel would show.
    auto around_window = [this] {
        pixels out;
        for (unsigned y = 15; y <= 55; ++y) {
            for (unsigned x = 5; x <= 65; ++x) {
                if (px(x, y) != 0) out.emplace_back(x, y);
            }
        }
        return out;
    };
    unsigned drawn = 0;
    for (const segment& s : lines) {
        line(s.x1, s.y1, s.x2, s.y2);
        const pixels got = around_window();
        drawn += got.empty() ? 0 : 1;
        const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
        const double len = std::max(std::abs(dx), std::abs(dy));
        for (const pixel& p : got) {
            ASSERT_TRUE(p.first >= 10 && p.first <= 60 && p.second >= 20 && p.second <= 50) << s;
            // Distance from the true line, measured along the minor axis.
            const double px = p.first, py = p.second;
            const double cross = std::abs((px - s.x1) * dy - (py - s.y1) * dx) / len;
            ASSERT_LE(cross, 1.5) << s << " pixel " << p.first << "," << p.second;
        }
        line(s.x1, s.y1, s.x2, s.y2);
        ASSERT_EQ(around_window(), pixels{}) << s;
    }
    EXPECT_GT(drawn, 30u);
    // All of them at once, set: nothing anywhere else on the screen.
    call("drv_set_normal_mode");
    for (const segment& s : lines) line(s.x1, s.y1, s.x2, s.y2);
    for (const pixel& p : lit()) {
        ASSERT_TRUE(p.first >= 10 && p.first <= 60 && p.second >= 20 && p.second <= 50) << p.first << "," << p.second;
    }
}

} // namespace
} // namespace vuv::test
