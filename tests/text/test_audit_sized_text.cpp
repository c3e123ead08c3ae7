// Sized text away from divisor 1 and in the vertical direction: every
// entry point strokes at any divisor, and an overline in vertical text
// belongs to the character it stands over.
#include <string>
#include <vector>

#include "tests/text/text_test.h"

namespace vuv::test {
namespace {

using host::arg;

// The stroked capital A at one font unit per pixel: art(x, y - 7, 5, 8).
const std::vector<std::string> a_one_pixel_per_unit = {
    ".###.", "#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#",
};

class audit_sized_text : public text_test {};

TEST_F(audit_sized_text, every_entry_point_strokes_at_a_divisor_other_than_one) {
    // Unlike the cell entry points, the sized ones have no divisor test of
    // their own: at divisor 2, size 2 is one font unit per pixel, world
    // (200, 400) is pixel (100, 200).
    struct entry_case {
        const char* slot;
        std::vector<arg> args;
    };
    const entry_case cases[] = {
        {"drv_sized_text", {arg::text("A"), 200, 400, 2}},
        {"drv_sized_text_rel", {arg::text("A"), 100, 300, 2}},
        {"drv_sized_text_cstr", {5, arg::text("A"), 200, 400, 2}},
        {"drv_sized_text_cstr_rel", {5, arg::text("A"), 100, 300, 2}},
    };
    for (const entry_case& c : cases) {
        reset();
        ASSERT_EQ(open(4), 0);
        whole_screen();
        call("drv_set_scale", {2});
        call("drv_move_to", {100, 100});
        call(c.slot, c.args);
        EXPECT_EQ(art(100, 193, 5, 8), rows(a_one_pixel_per_unit)) << c.slot;
        EXPECT_EQ(lit_box(), box(100, 193, 104, 200)) << c.slot;
        EXPECT_EQ(position_pixel(), at(100, 200)) << c.slot;
    }
}

TEST_F(audit_sized_text, a_vertical_overline_stands_over_its_own_character) {
    // S = -1 with A then an overlined A: the second character starts at
    // (100, 210), so its bar runs from (100, 202) to (108, 202), the row
    // between the two letters' cells, and the letter below is unchanged.
    call("drv_sized_text", {arg::bytes({2, 'A', 0xC1}), 100, 200, -1});
    EXPECT_EQ(art(100, 193, 5, 8), rows(a_one_pixel_per_unit));
    EXPECT_EQ(art(99, 202, 11, 1), ".#########.");
    EXPECT_EQ(art(100, 203, 5, 8), rows(a_one_pixel_per_unit));
    EXPECT_EQ(lit_box(), box(100, 193, 108, 210));
    EXPECT_EQ(position_pixel(), at(100, 200));
}

} // namespace
} // namespace vuv::test
