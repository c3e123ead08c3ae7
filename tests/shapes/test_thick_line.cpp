// Thick lines: corners from the perpendicular offset, the outline, the
// three fills (rectangle, 45-degree bundle, row scan), round ends, the
// zero-length line, the window and the scale divisor.
#include <string>
#include <utility>
#include <vector>

#include "tests/shapes/shapes_test.h"

namespace vuv::test {
namespace {

using quad = std::vector<std::vector<int>>;

class thick_line : public shapes_test {
protected:
    // Draws lines with drv_line, each {x1, y1, x2, y2}.
    void lines(const quad& q) {
        for (const auto& l : q) call("drv_line", {l[0], l[1], l[2], l[3]});
    }
};

// The corners of (100,100)-(130,110) at w = 7: L = 31, (ox, oy) = (1, -3),
// P1 = (101, 97), P2 = (99, 103), P3 = (131, 107), P4 = (129, 113).
const quad sloped_outline = {
    {101, 97, 99, 103}, {101, 97, 131, 107}, {129, 113, 99, 103}, {129, 113, 131, 107}};

TEST_F(thick_line, sloped_outline_is_the_quadrilateral_of_its_corners) {
    // w = 201 on the same line: (ox, oy) = (round(2010 / 31) >> 1,
    // -(round(6030 / 31) >> 1)) = (32, -97); a length of 30 or 32 would
    // give other corners.
    const quad wide = {{132, 3, 68, 197}, {132, 3, 162, 13}, {98, 207, 68, 197}, {98, 207, 162, 13}};
    struct row { const char* name; std::vector<int> pre, args; const char* slot; const quad* want; unsigned x, y; };
    const row rows[] = {
        {"forward", {}, {100, 100, 130, 110, 7, 0}, "drv_thick_line", &sloped_outline, 130, 110},
        // Backwards the offset is (-1, 3): the same four corners renamed.
        {"backward", {}, {130, 110, 100, 100, 7, 0}, "drv_thick_line", &sloped_outline, 100, 100},
        {"relative", {100, 100}, {30, 10, 7, 0}, "drv_thick_line_rel", &sloped_outline, 130, 110},
        // Only the style's low byte counts; w = 6 is used as 7.
        {"style word 0x100", {}, {100, 100, 130, 110, 6, 0x100}, "drv_thick_line", &sloped_outline, 130, 110},
        {"w 201", {}, {100, 100, 130, 110, 201, 0}, "drv_thick_line", &wide, 130, 110},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        blank();
        lines(*r.want);
        const auto want = lit();
        blank();
        if (!r.pre.empty()) call("drv_move_to", {r.pre[0], r.pre[1]});
        call(r.slot, {r.args.begin(), r.args.end()});
        EXPECT_EQ(lit(), want);
        EXPECT_EQ(position_pixel(), at(r.x, r.y));
    }
}

TEST_F(thick_line, sloped_fill_spans_each_row_between_its_outline_points) {
    lines(sloped_outline);
    std::vector<std::pair<unsigned, unsigned>> ends;   // per row 97..113
    for (unsigned y = 97; y <= 113; ++y) {
        unsigned lo = 9999, hi = 0;
        for (unsigned x = 90; x < 140; ++x)
            if (px(x, y) != 0) lo = std::min(lo, x), hi = std::max(hi, x);
        ends.emplace_back(lo, hi);
    }
    blank();
    call("drv_thick_line", {100, 100, 130, 110, 7, 1});
    EXPECT_EQ(runs(96), "");
    EXPECT_EQ(runs(114), "");
    for (unsigned y = 97; y <= 113; ++y) {
        const auto [lo, hi] = ends[y - 97];
        EXPECT_EQ(runs(y), lo == hi ? std::to_string(lo) : std::to_string(lo) + "-" + std::to_string(hi)) << "row " << y;
    }
    EXPECT_EQ(runs(97), "101-102");   // from the corner P1 along P1-P3
    const auto full = lit();
    EXPECT_EQ(position_pixel(), at(130, 110));

    // Window 100..400 on both axes, offset (50, 50): world (x, y) lands on
    // pixel (x - 50, y - 50). The rows and columns inside the window are
    // the same, the rest of the window stays blank.
    blank();
    call("drv_set_window", {100, 100, 400, 400});
    call("drv_set_offset", {50, 50});
    call("drv_thick_line", {100, 100, 130, 110, 7, 1});
    std::vector<std::pair<unsigned, unsigned>> want;
    for (auto [x, y] : full)
        if (x >= 100 && y >= 100) want.emplace_back(x - 50, y - 50);
    std::sort(want.begin(), want.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
    EXPECT_EQ(lit(), want);
}

TEST_F(thick_line, straight_lines_fill_a_rectangle_and_round_ends_need_width_four) {
    struct row { const char* name; std::vector<int> args; std::vector<int> rect; int radius; };
    const row rows[] = {
        // w = 6 is used as 7, h = 3.
        {"horizontal round", {100, 100, 140, 100, 6, 2}, {100, 97, 140, 103}, 3},
        {"horizontal square", {140, 100, 100, 100, 6, 1}, {100, 97, 140, 103}, 0},
        {"vertical round", {100, 140, 100, 100, 9, 2}, {96, 100, 104, 140}, 4},
        {"w 3 has no round ends", {100, 100, 140, 100, 3, 2}, {100, 99, 140, 101}, 0},
        {"w 4 ends of radius 2", {100, 100, 140, 100, 4, 2}, {100, 98, 140, 102}, 2},
        {"length 0 round", {120, 120, 120, 120, 11, 2}, {120, 115, 120, 125}, 5},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        blank();
        call("drv_thick_line", {r.args.begin(), r.args.end()});
        const auto got = lit();
        EXPECT_EQ(position_pixel(), at(r.args[2], r.args[3]));
        blank();
        call("drv_fill_rect", {r.rect.begin(), r.rect.end()});
        if (r.radius != 0) {
            call("drv_oval", {r.args[2], r.args[3], r.radius, r.radius, 1});
            call("drv_oval", {r.args[0], r.args[1], r.radius, r.radius, 1});
        }
        EXPECT_EQ(got, lit());
    }
}

TEST_F(thick_line, forty_five_degrees_fills_with_parallel_diagonals) {
    // w = 5: a = 2, (ox, oy) = (2, -2); the lines of the two passes, then
    // the centre line.
    call("drv_thick_line", {100, 100, 110, 110, 5, 1});
    const auto got = lit();
    EXPECT_EQ(position_pixel(), at(110, 110));
    blank();
    lines({{98, 101, 109, 112}, {98, 102, 108, 112}, {101, 98, 112, 109}, {102, 98, 112, 108},
           {99, 100, 110, 111}, {99, 101, 109, 111}, {100, 99, 111, 110}, {101, 99, 111, 109},
           {100, 100, 110, 110}});
    EXPECT_EQ(got, lit());
    EXPECT_EQ(art(97, 97, 17, 17), rows({
        ".................",
        "....##...........",   // row 98: (101, 98) and (102, 98) start the upper pass
        "...####..........",
        "..######.........",
        ".########........",
        ".#########.......",   // row 102: (98, 102) starts the lower pass
        "..#########......",
        "...#########.....",
        "....#########....",
        ".....#########...",
        "......#########..",
        ".......#########.",   // row 108: (112, 108) ends the upper pass
        "........########.",
        ".........######..",
        "..........####...",
        "...........##....",   // row 112: (108, 112) and (109, 112)
        ".................",
    }));
}

TEST_F(thick_line, zero_length_outline_in_xor_mode_leaves_only_the_end_pixels) {
    // P1 = P3 = (200, 203), P2 = P4 = (200, 197): the end line twice, the
    // sides as single points, so each end pixel is inverted three times and
    // the pixels between twice.
    for (unsigned y = 190; y <= 210; ++y) board().set_pixel(200, y, y % 2 ? 9 : 0);
    const std::string before = art(200, 190, 1, 21, true);
    call("drv_set_xor_mode");
    call("drv_thick_line", {200, 200, 200, 200, 7, 0});
    std::string want = before;
    for (unsigned y : {197u, 203u}) want[2 * (y - 190)] = y % 2 ? '6' : 'F';
    EXPECT_EQ(art(200, 190, 1, 21, true), want);
}

TEST_F(thick_line, lines_outside_the_window_draw_nothing_and_still_move) {
    call("drv_set_window", {100, 100, 300, 300});
    const std::vector<std::vector<int>> cases = {
        {20, 20, 60, 90, 9, 1},     // left of and above the window
        {310, 120, 400, 160, 9, 0},   // corners beyond win_xmax
        {150, 304, 190, 330, 5, 2},   // smallest corner y below win_ymax
        {40, 40, 60, 60, 9, 1},     // 45 degrees, outside
    };
    for (const auto& c : cases) {
        call("drv_thick_line", {c.begin(), c.end()});
        EXPECT_EQ(nonzero(), 0u);
    }
    // The last line left the position at (60, 60); (160, 160) is pixel (60, 60).
    call("drv_move_rel", {100, 100});
    EXPECT_EQ(position_pixel(), at(60, 60));
}

TEST_F(thick_line, divisor_two_fills_rows_below_the_first_screenful) {
    // At divisor 2 world rows 1280 to 2559 map onto the screen; the row fill
    // there must look the same as near the top.
    call("drv_set_scale", {2});
    call("drv_set_window", {0, 0, 3199, 2559});
    call("drv_thick_line", {200, 200, 300, 260, 15, 1});
    const auto top = lit_in(90, 90, 70, 50);
    ASSERT_GT(top.size(), 300u);
    blank();
    call("drv_thick_line", {200, 2000, 300, 2060, 15, 1});
    EXPECT_EQ(lit_in(90, 990, 70, 50), top);
    EXPECT_EQ(nonzero(), top.size());
}

TEST_F(thick_line, line_longer_than_a_word_of_difference_keeps_its_band) {
    // From x = -20000 to 20000 the difference, 40000, does not fit a signed
    // word. The band still runs with slope 1/400 and w' = 21: at world x = 0
    // its edges lie at y = -10 and 10. Window (-800, -600)-(799, 679) puts
    // world (0, 0) on pixel (800, 600).
    call("drv_set_window", {-800, -600, 799, 679});
    call("drv_thick_line", {-20000, -50, 20000, 50, 21, 1});
    std::string column;
    for (unsigned y = 580; y < 620; ++y) column += px(800, y) ? '#' : '.';
    EXPECT_EQ(column, std::string(10, '.') + std::string(21, '#') + std::string(9, '.'));
    // 800 columns to either side the band has moved by two rows.
    EXPECT_EQ(px(0, 588), 15);
    EXPECT_EQ(px(0, 587), 0);
    EXPECT_EQ(px(1599, 612), 15);
    EXPECT_EQ(px(1599, 613), 0);
}

} // namespace
} // namespace vuv::test
