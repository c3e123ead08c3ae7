// Circles and obrounds: the midpoint outline and its repeated points, the
// straight sides, the filled rows, the current position, the scale divisor,
// and half-extents past the 16-bit range.
#include <string>
#include <utility>
#include <vector>

#include "tests/shapes/shapes_test.h"

namespace vuv::test {
namespace {

class oval : public shapes_test {};

std::string join(const std::vector<std::string>& r) {
    std::string s;
    for (const std::string& row : r) s += (s.empty() ? "" : "\n") + row;
    return s;
}

const std::string circle_5 = join({
    "...#####...",   // row 45
    "..#.....#..",
    ".#.......#.",
    "#.........#",   // rows 48 to 52: columns 45 and 55
    "#.........#",
    "#.........#",
    "#.........#",
    "#.........#",
    ".#.......#.",
    "..#.....#..",
    "...#####...",   // row 55
});

TEST_F(oval, circle_outline_radius_five_keeps_the_centre_as_position) {
    call("drv_oval", {50, 50, 5, 5, 0});
    EXPECT_EQ(art(45, 45, 11, 11), circle_5);
    EXPECT_EQ(nonzero(), 28u);
    EXPECT_EQ(position_pixel(), at(50, 50));

    // The relative twin puts the centre at the position plus the delta.
    blank();
    call("drv_move_to", {140, 130});
    call("drv_oval_rel", {-40, -30, 5, 5, 0});
    EXPECT_EQ(art(95, 95, 11, 11), circle_5);
    EXPECT_EQ(position_pixel(), at(100, 100));
}

TEST_F(oval, xor_outline_drops_the_points_plotted_twice) {
    // r = 5: the four axis points come twice among the 32 and keep their old
    // value. r = 4: the diagonal points (3, 3) come twice as well.
    call("drv_set_xor_mode");
    call("drv_oval", {50, 50, 5, 5, 0});
    std::string want = circle_5;
    for (auto [x, y] : {std::pair{50, 45}, std::pair{50, 55}, std::pair{45, 50}, std::pair{55, 50}})
        want[(y - 45) * 12 + (x - 45)] = '.';
    EXPECT_EQ(art(45, 45, 11, 11), want);
    EXPECT_EQ(nonzero(), 24u);

    call("drv_oval", {150, 50, 4, 4, 0});
    EXPECT_EQ(art(146, 46, 9, 9), rows({
        "...#.#...",   // row 46: (0, -4) is gone, (1, -4) stays
        "..#...#..",   // row 47: (2, -3) stays, (3, -3) is gone
        ".#.....#.",
        "#.......#",
        ".........",   // row 50: the axis points (146, 50) and (154, 50)
        "#.......#",
        ".#.....#.",
        "..#...#..",
        "...#.#...",
    }));
    EXPECT_EQ(nonzero(), 24u + 16u);
}

TEST_F(oval, obround_outlines_join_half_circles_with_straight_sides) {
    // rx = 9, ry = 4: sides on rows 46 and 54 from 45 to 55, radius 4 ends
    // around (45, 50) and (55, 50); the (1, 4) points reach 44 and 56.
    call("drv_oval", {50, 50, 9, 4, 0});
    EXPECT_EQ(art(40, 45, 21, 11), rows({
        ".....................",
        "....#############....",   // row 46
        "..##.............##..",
        "..#...............#..",
        ".#.................#.",
        ".#.................#.",   // row 50: (41, 50) and (59, 50)
        ".#.................#.",
        "..#...............#..",
        "..##.............##..",
        "....#############....",   // row 54
        ".....................",
    }));
    EXPECT_EQ(position_pixel(), at(50, 50));

    // rx = 3, ry = 6: sides in columns 53 and 47 from row 47 to row 53.
    blank();
    call("drv_oval", {50, 50, 3, 6, 0});
    EXPECT_EQ(art(46, 43, 9, 15), rows({
        ".........",
        "...###...",   // row 44
        "..#...#..",
        ".#.....#.",
        ".#.....#.",   // row 47: the sides begin
        ".#.....#.",
        ".#.....#.",
        ".#.....#.",
        ".#.....#.",
        ".#.....#.",
        ".#.....#.",   // row 53
        ".#.....#.",
        "..#...#..",
        "...###...",   // row 56
        ".........",
    }));
    EXPECT_EQ(position_pixel(), at(50, 50));
}

TEST_F(oval, zero_half_extent_or_a_box_outside_the_window_draws_nothing) {
    call("drv_set_window", {0, 0, 200, 200});
    struct row { std::vector<int> args; unsigned x, y; };
    const row rows[] = {
        {{50, 50, 0, 5, 0}, 50, 50},
        {{60, 50, 5, 0, 1}, 60, 50},
        {{70, 50, 0, 0, 1}, 70, 50},
        {{-10, 50, 9, 9, 1}, 0, 0},    // box right edge at x = -1
        {{100, 212, 20, 11, 0}, 0, 0},   // box top at y = 201
    };
    for (const row& r : rows) {
        call("drv_oval", {r.args.begin(), r.args.end()});
        EXPECT_EQ(nonzero(), 0u);
        if (r.x != 0) {
            EXPECT_EQ(position_pixel(), at(r.x, r.y));
        }
    }
}

TEST_F(oval, filled_circle_rows_and_the_position_after_them) {
    call("drv_oval", {50, 50, 5, 5, 1});
    const std::vector<std::pair<unsigned, std::string>> want = {
        {44, ""}, {45, "48-52"}, {46, "47-53"}, {47, "46-54"}, {48, "45-55"}, {49, "45-55"},
        {50, "45-55"}, {51, "45-55"}, {52, "45-55"}, {53, "46-54"}, {54, "47-53"}, {55, "48-52"}, {56, ""},
    };
    for (const auto& [y, r] : want) EXPECT_EQ(runs(y, 30, 70), r) << "row " << y;
    // The last row drawn is y - b of the last step: row 46, right end 53.
    EXPECT_EQ(position_pixel(), at(53, 46));

    // Row 50 is drawn as y + 0 and y - 0, so XOR leaves it as it was; every
    // other row is inverted once.
    blank();
    call("drv_set_xor_mode");
    call("drv_oval", {50, 50, 5, 5, 1});
    for (const auto& [y, r] : want) EXPECT_EQ(runs(y, 30, 70), y == 50 ? "" : r) << "row " << y;
}

TEST_F(oval, filled_obround_is_a_band_with_two_filled_round_ends) {
    // rx = 9, ry = 4: the rectangle (45, 46)-(55, 54) and filled circles of
    // radius 4 at (55, 50) and (45, 50), drawn here with those calls.
    call("drv_oval", {50, 50, 9, 4, 1});
    const auto got = lit();
    EXPECT_EQ(position_pixel(), at(55, 50));
    blank();
    call("drv_fill_rect", {45, 46, 55, 54});
    call("drv_oval", {55, 50, 4, 4, 1});
    call("drv_oval", {45, 50, 4, 4, 1});
    EXPECT_EQ(got, lit());
    EXPECT_EQ(runs(50, 30, 70), "41-59");

    // Standing: rx = 3, ry = 6, the band from (50, 47) to (50, 53).
    blank();
    call("drv_oval", {50, 50, 3, 6, 1});
    const auto standing = lit();
    EXPECT_EQ(position_pixel(), at(50, 53));
    blank();
    call("drv_fill_rect", {47, 47, 53, 53});
    call("drv_oval", {50, 53, 3, 3, 1});
    call("drv_oval", {50, 47, 3, 3, 1});
    EXPECT_EQ(standing, lit());
}

TEST_F(oval, filled_circle_at_divisor_two_covers_the_outline_disc) {
    call("drv_set_scale", {2});
    call("drv_set_window", {0, 0, 3199, 2559});
    call("drv_oval", {100, 100, 6, 6, 1});
    call("drv_oval", {100, 300, 6, 6, 0});
    // The centre row: world columns 94 to 106, three pixels either side of
    // the centre's pixel 50.
    EXPECT_EQ(runs(50, 0, 100), "47-53");
    // Each pixel row of the fill spans the outline's outermost pixels.
    for (unsigned y = 40; y < 60; ++y) {
        const std::string fill = runs(y, 0, 100), ring = runs(y + 100, 0, 100);
        if (ring.empty()) {
            EXPECT_EQ(fill, "") << "row " << y;
            continue;
        }
        const std::string first = ring.substr(0, ring.find_first_of("- "));
        const std::string last = ring.substr(ring.find_last_of("- ") == std::string::npos ? 0 : ring.find_last_of("- ") + 1);
        EXPECT_EQ(fill, first == last ? first : first + "-" + last) << "row " << y;
    }
}

TEST_F(oval, half_extents_reaching_past_the_sixteen_bit_range) {
    // A circle whose right half lies beyond x = 32767 shows its left half
    // only, as the same circle cut at the edge of an ordinary window.
    call("drv_set_window", {31168, 0, 32767, 1279});
    call("drv_oval", {32760, 600, 30, 30, 0});
    call("drv_oval", {32760, 800, 30, 30, 1});
    const auto got = lit();
    ASSERT_GT(got.size(), 100u);
    blank();
    call("drv_set_window", {0, 0, 1599, 1279});
    call("drv_oval", {1592, 600, 30, 30, 0});
    call("drv_oval", {1592, 800, 30, 30, 1});
    EXPECT_EQ(got, lit());

    // A filled obround of radius 17000 asks its thick line for a width of
    // 34001, more than a signed word holds: the band and its round ends
    // still cover every pixel of this window around the centre.
    blank();
    call("drv_set_window", {15400, 15500, 16600, 16500});
    call("drv_set_offset", {100, 100});
    call("drv_oval", {16000, 16000, 17001, 17000, 1});
    EXPECT_EQ(nonzero(), 1201u * 1001u);
    EXPECT_EQ(px(100, 100), 15);
    EXPECT_EQ(px(1300, 1100), 15);
}

} // namespace
} // namespace vuv::test
