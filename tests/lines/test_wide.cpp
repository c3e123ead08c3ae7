// Bold lines: three clipped one-pixel strokes at divisors 1 and 2, with the
// side strokes placed by the line's direction; a plain line beyond.
#include <vector>

#include "tests/lines/lines_test.h"

namespace vuv::test {
namespace {

// The pixels of world strokes in a window at (0, 0) with no offset.
pixels strokes_at(int divisor, const std::vector<segment>& strokes) {
    std::vector<point> all;
    for (const segment& s : strokes) {
        for (const point& p : midpoint_line(s.x1 / divisor, s.y1 / divisor, s.x2 / divisor, s.y2 / divisor)) {
            all.push_back(p);
        }
    }
    return visible(all);
}

class wide : public lines_test {
protected:
    void bold(const segment& s) { call("drv_wide_line", {s.x1, s.y1, s.x2, s.y2}); }
    void scale(int divisor) {
        call("drv_set_scale", {divisor});
        window(0, 0, 1600 * divisor - 1, 1280 * divisor - 1);
    }
};

TEST_F(wide, strokes_follow_the_direction_of_the_line) {
    struct wide_case {
        int divisor;
        segment line;
        segment first, second;   // the side strokes; the centre is the line
    };
    const wide_case cases[] = {
        {1, {100, 100, 106, 94}, {99, 100, 106, 93}, {100, 101, 107, 94}},      // diagonal, signs differ
        {1, {100, 100, 110, 103}, {100, 99, 110, 102}, {100, 101, 110, 104}},   // flat
        {1, {100, 100, 103, 110}, {99, 100, 102, 110}, {101, 100, 104, 110}},   // steep
        {1, {100, 100, 110, 110}, {100, 99, 111, 110}, {99, 100, 110, 111}},    // diagonal, signs agree
        {1, {120, 100, 100, 100}, {120, 99, 100, 99}, {120, 101, 100, 101}},    // horizontal
        {1, {100, 120, 100, 100}, {99, 120, 99, 100}, {101, 120, 101, 100}},    // vertical
        {1, {100, 100, 100, 100}, {99, 100, 99, 100}, {101, 100, 101, 100}},    // one point
        {2, {200, 200, 240, 206}, {200, 198, 240, 204}, {200, 202, 240, 208}},  // flat
        {2, {200, 200, 206, 240}, {198, 200, 204, 240}, {202, 200, 208, 240}},  // steep
        {2, {200, 200, 220, 180}, {198, 200, 220, 178}, {200, 202, 222, 180}},  // diagonal, signs differ
        {2, {200, 200, 220, 220}, {200, 198, 222, 220}, {198, 200, 220, 222}},  // diagonal, signs agree
        {2, {200, 200, 200, 240}, {198, 200, 198, 240}, {202, 200, 202, 240}},  // vertical
        {2, {240, 200, 200, 200}, {240, 198, 200, 198}, {240, 202, 200, 202}},  // horizontal
    };
    for (const wide_case& c : cases) {
        reset();
        ASSERT_EQ(open(4), 0);
        whole_screen();
        scale(c.divisor);
        bold(c.line);
        EXPECT_EQ(lit(), strokes_at(c.divisor, {c.first, c.second, c.line})) << c.divisor << " " << c.line;
    }
}

TEST_F(wide, flat_and_upright_bold_lines_are_three_pixels_across) {
    bold({10, 11, 17, 11});
    bold({21, 10, 21, 14});
    scale(2);
    bold({60, 20, 60, 28});   // pixels 30, rows 10..14, side strokes one pixel off
    EXPECT_EQ(art(9, 9, 24, 7), rows({
                                     "........................",
                                     ".########..###......###.",
                                     ".########..###......###.",
                                     ".########..###......###.",
                                     "...........###......###.",
                                     "...........###......###.",
                                     "........................",
                                 }));
}

TEST_F(wide, divisors_above_two_draw_a_plain_line) {
    scale(3);
    bold({300, 300, 330, 309});
    bold({600, 600, 600, 630});
    EXPECT_EQ(lit(), strokes_at(3, {{300, 300, 330, 309}, {600, 600, 600, 630}}));
}

TEST_F(wide, each_stroke_is_clipped_on_its_own_and_the_position_ends_at_the_end_point) {
    window(100, 100, 300, 300);
    offset(100, 100);
    bold({100, 150, 100, 200});     // centre on the left edge: its left stroke goes
    call("drv_line_rel", {5, 0});   // from (100, 200)
    bold({250, 300, 290, 280});     // bottom edge cuts one side stroke
    std::vector<point> want;
    for (const segment& s : std::vector<segment>{{100, 150, 100, 200}, {101, 150, 101, 200}, {100, 200, 105, 200},
                                                 {250, 299, 290, 279}, {250, 300, 290, 280}}) {
        for (const point& p : midpoint_line(s.x1, s.y1, s.x2, s.y2)) want.push_back(p);
    }
    // The lower side stroke (250,301)-(290,281) enters the window at row 300.
    for (const point& p : midpoint_line(252, 300, 290, 281)) want.push_back(p);
    EXPECT_EQ(lit(), visible(want));
}

TEST_F(wide, a_bold_point_leaves_the_position_where_it_was) {
    call("drv_move_to", {100, 100});
    call("drv_wide_line_rel", {0, 0});
    call("drv_line_rel", {0, 3});
    EXPECT_EQ(lit(), (pixels{{99, 100}, {100, 100}, {101, 100}, {100, 101}, {100, 102}, {100, 103}}));
}

} // namespace
} // namespace vuv::test
