// Thick arcs: which half a pair of rays chooses, the rows a ring piece
// covers, the current position, widths, the scale divisor, and the work
// buffer the span table lives in.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/shapes/shapes_test.h"

namespace vuv::test {
namespace {

using points = std::vector<std::pair<unsigned, unsigned>>;

class arc : public shapes_test {
protected:
    void SetUp() override {
        shapes_test::SetUp();
        call("drv_set_window", {0, 0, 200, 200});
    }
};

TEST_F(arc, thin_half_circles_between_rays_up_and_down) {
    struct row { const char* name; std::vector<int> args; points want; };
    const row rows[] = {
        // Both rays straight up or down, the first above: the right half. On the vertical the
        // ends lie one unit out, as the root of 0 is 1.
        {"right", {10, 10, 10, 0, 10, 20, 3, 1},
         {{11, 7}, {12, 8}, {13, 9}, {13, 10}, {13, 11}, {12, 12}, {11, 13}}},
        {"left", {10, 10, 10, 20, 10, 0, 3, 1},
         {{9, 7}, {8, 8}, {7, 9}, {7, 10}, {7, 11}, {8, 12}, {9, 13}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        blank();
        call("drv_move_to", {150, 150});
        call("drv_arc", {r.args.begin(), r.args.end()});
        points got = lit();
        std::sort(got.begin(), got.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
        EXPECT_EQ(got, r.want);
        // The last (lowest) row drawn leaves the position at its right end.
        EXPECT_EQ(position_pixel(), at(r.want.back().first, r.want.back().second));
    }
}

TEST_F(arc, rays_into_opposite_halves_draw_nothing_and_keep_the_position) {
    call("drv_move_to", {150, 150});
    call("drv_arc", {20, 20, 30, 20, 10, 20, 5, 1});   // right, then left
    call("drv_arc", {20, 20, 10, 25, 30, 15, 5, 1});   // left, then right
    EXPECT_EQ(nonzero(), 0u);
    EXPECT_EQ(position_pixel(), at(150, 150));
}

TEST_F(arc, quarter_ring_from_the_right_ray_up_to_the_vertical) {
    // w = 2 becomes 3, so the ring runs from r = 5 to R = 7.
    call("drv_arc", {20, 20, 30, 20, 20, 10, 5, 2});
    // Rows 13 to 20 (relative -7 to 0): the inner circle r = 5 bounds the
    // left of each row from row 15 on, the outer R = 7 the right.
    EXPECT_EQ(art(18, 11, 12, 11), rows({
        "............",
        "............",
        "...#........",   // row 13: the top of R = 7 on the vertical, x = 21
        "...####.....",   // row 14: the radial edge up to the circle R
        "...#####....",   // row 15: the inner circle meets the edge at x = 21
        ".....####...",
        "......###...",
        ".......###..",
        ".......###..",
        ".......###..",   // row 20: the ray to the right, x = 25 to 27
        "............",   // nothing below the ray
    }));
    EXPECT_EQ(runs(13), "21");
    EXPECT_EQ(runs(14), "21-24");
    EXPECT_EQ(runs(20), "25-27");
    EXPECT_EQ(runs(21), "");
}

TEST_F(arc, direction_point_on_the_centre_meets_the_circles_on_the_horizontal) {
    struct row { const char* name; std::vector<int> args; points want; };
    const row rows[] = {
        // Ray a has length int_sqrt(0) = 1 and y = 0: it meets r = 3 at (3, 0).
        {"first ray", {50, 50, 50, 50, 50, 60, 3, 1}, {{53, 50}, {53, 51}, {52, 52}, {51, 53}}},
        {"second ray", {50, 50, 50, 40, 50, 50, 3, 1}, {{51, 47}, {52, 48}, {53, 49}, {53, 50}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        blank();
        call("drv_arc", {r.args.begin(), r.args.end()});
        points got = lit();
        std::sort(got.begin(), got.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
        EXPECT_EQ(got, r.want);
    }
}

TEST_F(arc, widths_are_made_odd_and_bad_radii_draw_nothing) {
    // w = 0 draws like 1 and 2 like 3; each picture compared with the other.
    for (auto [w, like] : {std::pair{0, 1}, std::pair{2, 3}, std::pair{6, 7}}) {
        blank();
        call("drv_arc", {60, 60, 100, 80, 60, 20, 12, w});
        const auto got = lit();
        blank();
        call("drv_arc", {60, 60, 100, 80, 60, 20, 12, like});
        EXPECT_FALSE(got.empty());
        EXPECT_EQ(got, lit()) << "w = " << w;
    }
    blank();
    call("drv_move_to", {150, 150});
    call("drv_arc", {60, 60, 100, 80, 60, 20, 3, -5});   // R = 3 - 5 - 1 <= 0
    call("drv_arc", {60, 60, 100, 80, 60, 20, 0, 5});    // r = 0
    call("drv_arc", {60, 60, 100, 80, 60, 20, -4, 9});   // r < 0
    call("drv_arc", {60, 60, 100, 80, 60, 20, 32000, 32000});   // R wraps below 0
    EXPECT_EQ(nonzero(), 0u);
    EXPECT_EQ(position_pixel(), at(150, 150));
}

TEST_F(arc, xor_inverts_every_pixel_of_the_arc_once) {
    call("drv_arc", {100, 100, 150, 120, 110, 40, 20, 9});
    const auto set_picture = lit();
    ASSERT_GT(set_picture.size(), 200u);
    blank();
    call("drv_set_xor_mode");
    call("drv_arc", {100, 100, 150, 120, 110, 40, 20, 9});
    EXPECT_EQ(lit(), set_picture);
    call("drv_arc", {100, 100, 150, 120, 110, 40, 20, 9});
    EXPECT_EQ(nonzero(), 0u);
}

TEST_F(arc, rows_below_the_first_screenful_are_drawn_at_divisor_two) {
    // At divisor 2 the world rows 1280 to 2559 still land on the screen;
    // the arc at world row 2000 must look like the one at world row 400.
    call("drv_set_scale", {2});
    call("drv_set_window", {0, 0, 3199, 2559});
    call("drv_arc", {400, 400, 400, 300, 400, 500, 40, 21});
    const auto high = lit_in(150, 150, 100, 100);
    ASSERT_GT(high.size(), 300u);
    blank();
    call("drv_arc", {400, 2000, 400, 1900, 400, 2100, 40, 21});
    EXPECT_EQ(lit_in(150, 950, 100, 100), high);
    EXPECT_EQ(nonzero(), high.size());
}

TEST_F(arc, rows_mapped_below_the_screen_are_not_written) {
    // Offset 1200 leaves 80 pixel rows, 160 world rows at divisor 2. The arc
    // reaches down to pixel row 1295; the plane memory below the screen
    // stays as it was, the rows on the screen are drawn.
    call("drv_set_scale", {2});
    call("drv_set_window", {0, 0, 3199, 2559});
    call("drv_set_offset", {0, 1200});
    call("drv_arc", {400, 150, 400, 100, 400, 200, 30, 11});
    EXPECT_EQ(runs(1255, 150, 250), "200-204");   // world rows 110 and 111: the top of R = 40
    EXPECT_EQ(runs(1279, 150, 250), "214-219");   // world rows 158 and 159
    for (unsigned y = 1280; y < 1310; ++y)
        for (unsigned p = 0; p < 4; ++p)
            for (unsigned bx = 0; bx < 200; ++bx) ASSERT_EQ(board().plane_byte(p, y, bx), 0) << "row " << y;
}

TEST_F(arc, ends_of_the_sixteen_bit_range_draw_the_same_arc_as_the_middle) {
    // Each case is drawn twice: near the end of the 16-bit range, and as the
    // same arc moved into an ordinary window. The window maps to pixels the
    // same way in both, so the pictures must agree.
    struct row {
        const char* name;
        std::vector<int> window, args, ref_window, ref_args;
    };
    const row rows[] = {
        {"right half past x = 32767", {31168, 0, 32767, 1279}, {32750, 600, 32760, 500, 32760, 700, 20, 11},
         {0, 0, 1599, 1279}, {1582, 600, 1592, 500, 1592, 700, 20, 11}},
        {"left half past x = -32768", {-32768, 0, -31169, 1279}, {-32750, 600, -32760, 500, -32760, 700, 20, 11},
         {0, 0, 1599, 1279}, {18, 600, 8, 500, 8, 700, 20, 11}},
        {"rows past y = 32767", {0, 31488, 1599, 32767}, {800, 32760, 800, 32700, 800, 32767, 20, 11},
         {0, 0, 1599, 1279}, {800, 1272, 800, 1212, 800, 1279, 20, 11}},
        // Squared distance beyond int_sqrt's domain; same rays as (200, 200).
        {"far direction point", {0, 0, 200, 200}, {100, 100, 100, 0, 32767, 32767, 30, 15},
         {0, 0, 200, 200}, {100, 100, 100, 0, 200, 200, 30, 15}},
        // ax - cx = -32868 wraps to +32668 in 16 bits: still the left half.
        {"difference past -32768", {0, 0, 200, 200}, {100, 100, -32768, 100, 100, 200, 30, 15},
         {0, 0, 200, 200}, {100, 100, 0, 100, 100, 200, 30, 15}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        blank();
        call("drv_set_window", {r.window.begin(), r.window.end()});
        call("drv_arc", {r.args.begin(), r.args.end()});
        const auto got = lit();
        blank();
        call("drv_set_window", {r.ref_window.begin(), r.ref_window.end()});
        call("drv_arc", {r.ref_args.begin(), r.ref_args.end()});
        EXPECT_GT(got.size(), 100u);
        EXPECT_EQ(got, lit());
    }
}

// r = 10 with w = -3 gives R = 10 - 3 - 1 = 6: the outline is traced between
// the circles 6 and 10, the same outline as r = 6 with w = 5 (R = 10). The
// two differ only in the box that decides whether anything is drawn: it is
// the box of R, 6 units around the centre for the first, 10 for the second.
TEST_F(arc, a_negative_width_tests_the_window_with_the_outer_radius_it_gives) {
    struct box_case {
        int cx;
        bool drawn;   // whether r = 10, w = -3 draws anything
    };
    const box_case cases[] = {
        {-8, false},   // cx + 6 = -2 misses the window's left edge, cx + 10 = 2 does not
        {-7, false},   // cx + 6 = -1
        {-6, true},    // cx + 6 = 0 touches it
        {-3, true},
        {40, true},
    };
    for (const box_case& c : cases) {
        SCOPED_TRACE(c.cx);
        // The rays point up-right and down-right: the right half.
        const std::vector<int> rays = {c.cx, 100, c.cx + 10, 90, c.cx + 10, 110};
        std::vector<int> narrow = rays, reference = rays;
        narrow.insert(narrow.end(), {10, -3});
        reference.insert(reference.end(), {6, 5});

        blank();
        call("drv_arc", {reference.begin(), reference.end()});
        const points ring = lit();
        ASSERT_FALSE(ring.empty());

        blank();
        call("drv_move_to", {150, 150});
        call("drv_arc", {narrow.begin(), narrow.end()});
        if (c.drawn) {
            EXPECT_EQ(lit(), ring);
        } else {
            EXPECT_EQ(nonzero(), 0u);
            EXPECT_EQ(position_pixel(), at(150, 150));
        }
    }
}

// At divisor 2 world rows 2k and 2k + 1 land on pixel row k and each is
// drawn: in XOR mode a pixel row shows only the pixels that one of its two
// world rows covers and the other does not.
TEST_F(arc, xor_at_divisor_two_cancels_what_two_world_rows_share) {
    const std::vector<int> args = {100, 100, 150, 120, 110, 40, 20, 9};
    call("drv_set_window", {0, 0, 399, 399});

    // At divisor 1 world units are pixels: the span of every world row.
    call("drv_arc", {args.begin(), args.end()});
    std::map<unsigned, std::pair<unsigned, unsigned>> spans;
    for (const auto& [x, y] : lit()) {
        auto it = spans.find(y);
        if (it == spans.end()) {
            spans[y] = {x, x};
        } else {
            it->second.first = std::min(it->second.first, x);
            it->second.second = std::max(it->second.second, x);
        }
    }
    ASSERT_GT(spans.size(), 30u);

    std::set<std::pair<unsigned, unsigned>> want;   // (y, x), XOR of the rows
    for (const auto& [y, s] : spans) {
        for (unsigned x = s.first / 2; x <= s.second / 2; ++x) {
            const std::pair<unsigned, unsigned> p{y / 2, x};
            if (!want.erase(p)) want.insert(p);
        }
    }
    points expected;
    for (const auto& [y, x] : want) expected.emplace_back(x, y);

    blank();
    call("drv_set_scale", {2});
    call("drv_set_xor_mode");
    call("drv_arc", {args.begin(), args.end()});
    EXPECT_EQ(lit(), expected);
    // Some pixel rows must cancel in part, or the test shows nothing.
    unsigned covered = 0;
    for (const auto& [y, s] : spans) covered += s.second / 2 - s.first / 2 + 1;
    EXPECT_LT(expected.size(), covered);
}

} // namespace
} // namespace vuv::test
