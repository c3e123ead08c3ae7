// Sized text: the stroke font drawn as clipped lines at any size, vertical
// text, the hand-over to cells at size 1, and the one-shot symbol escape.
#include <string>
#include <vector>

#include "tests/text/text_test.h"

namespace vuv::test {
namespace {

using host::arg;

// The stroked capital A, two world units per font unit, reference point
// (100, 200): art(100, 186, 9, 15).
const std::vector<std::string> a_size_two = {
    "..#####..", ".#.....#.", "#.......#", "#.......#", "#.......#",
    "#.......#", "#.......#", "#.......#", "#########", "#.......#",
    "#.......#", "#.......#", "#.......#", "#.......#", "#.......#",
};

// The same at one unit per pixel: art(x, y - 7, 5, 8).
const std::vector<std::string> a_size_one = {
    ".###.", "#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#",
};

const arg escape = arg::bytes({0, 0xFF});

class sized_text : public text_test {};

TEST_F(sized_text, a_and_comma_at_size_two) {
    call("drv_sized_text", {arg::text("A,"), 100, 200, 2});

    EXPECT_EQ(art(100, 186, 9, 15), rows(a_size_two));
    // The comma starts at the A's end, (116, 200); its first stroke runs
    // from (120, 200) to (124, 196).
    for (unsigned i = 0; i <= 4; ++i) EXPECT_NE(px(120 + i, 200 - i), 0) << i;
    EXPECT_EQ(lit_box(110), box(120, 196, 124, 204));
    EXPECT_EQ(position_pixel(), at(100, 200));
}

TEST_F(sized_text, vertical_text_stacks_downward_at_the_same_column) {
    call("drv_sized_text", {arg::text("AB"), 100, 200, -1});
    EXPECT_EQ(position_pixel(), at(100, 200));
    call("drv_sized_text", {arg::text("B"), 100, 410, -1});

    EXPECT_EQ(art(100, 193, 5, 8), rows(a_size_one));
    // The B stands at (100, 210), as a lone B at (100, 410) does.
    EXPECT_EQ(art(94, 201, 14, 10), art(94, 401, 14, 10));
    EXPECT_EQ(lit_box(0, 201, 1599, 210).x0, 100u);
}

TEST_F(sized_text, vertical_text_after_a_comma_moves_one_size_unit_right) {
    for (int s : {1, 2}) {
        reset();
        ASSERT_EQ(open(4), 0);
        whole_screen();
        const int bx = 100 + s, by = 200 + 20 * s;   // where the B must start
        call("drv_sized_text", {arg::text("A,B"), 100, 200, -s});
        call("drv_sized_text", {arg::text("B"), bx, by + 400, -s});

        // The B's rows only: the comma's tail reaches the row above them.
        const unsigned top = static_cast<unsigned>(by - 7 * s);
        const unsigned h = static_cast<unsigned>(7 * s + 2);
        EXPECT_EQ(art(90, top, 30, h), art(90, top + 400, 30, h)) << "s " << s;
        EXPECT_EQ(lit_box(0, top + 400, 1599, top + 400 + h).x0, static_cast<unsigned>(bx));
    }
}

TEST_F(sized_text, size_one_at_divisor_one_draws_cells) {
    // Each entry point at size 1 must give exactly what drv_text gives.
    call("drv_text", {arg::bytes({3, 'A', 'B', 0xC1}), 100, 100});
    const std::string want = art(90, 80, 40, 25);
    const unsigned want_lit = nonzero();

    struct entry { const char* slot; std::vector<arg> args; };
    const std::vector<entry> entries = {
        {"drv_sized_text", {arg::bytes({3, 'A', 'B', 0xC1}), 100, 300, 1}},
        {"drv_sized_text_rel", {arg::bytes({3, 'A', 'B', 0xC1}), 0, 200, 1}},
        {"drv_sized_text_cstr", {10, arg::bytes({'A', 'B', 0xC1, 0}), 100, 700, 1}},
        {"drv_sized_text_cstr_rel", {10, arg::bytes({'A', 'B', 0xC1, 0}), 0, 200, 1}},
    };
    unsigned y = 300;
    for (const entry& e : entries) {
        call(e.slot, e.args);
        EXPECT_EQ(art(90, y - 20, 40, 25), want) << e.slot;
        EXPECT_EQ(position_pixel(), at(100, y)) << e.slot;
        y += 200;
    }
    EXPECT_EQ(nonzero(), 5 * want_lit);
}

TEST_F(sized_text, a_lone_symbol_or_space_at_size_one_is_stroked) {
    // 0x05: the open > chevron, stroked at one unit per pixel.
    call("drv_sized_text", {arg::bytes({1, 0x05}), 100, 200, 1});
    EXPECT_EQ(lit_box(), box(100, 194, 108, 200));
    for (auto [x, y] : {std::pair{100u, 200u}, {108u, 197u}, {100u, 194u}}) EXPECT_NE(px(x, y), 0);
    EXPECT_EQ(art(100, 195, 1, 5), rows({".", ".", ".", ".", "."}));   // no left side

    // A lone 0x20 is stroked as the empty glyph, a lone 0x85 goes to the
    // cells, which have no glyph for it: neither draws anything.
    for (uint8_t b : {0x20, 0x85}) {
        reset();
        ASSERT_EQ(open(4), 0);
        whole_screen();
        call("drv_sized_text", {arg::bytes({1, b}), 100, 200, 1});
        EXPECT_EQ(nonzero(), 0u) << int(b);
        EXPECT_EQ(position_pixel(), at(100, 200)) << int(b);
    }

    // A lone printable character still goes to the cells.
    call("drv_sized_text", {arg::bytes({1, 'A'}), 100, 200, 1});
    EXPECT_EQ(cell(100, 200), glyph_art('A'));
}

TEST_F(sized_text, strokes_follow_the_divisor) {
    call("drv_set_scale", {2});
    // Size 1 at divisor 2 comes out half as large as at one unit per pixel.
    call("drv_sized_text", {arg::text("A"), 200, 400, 1});
    EXPECT_EQ(lit_box(), box(100, 196, 102, 200));
    // Size 2 at divisor 2 is one font unit per pixel again.
    call("drv_sized_text", {arg::text("A"), 600, 400, 2});
    EXPECT_EQ(art(300, 193, 5, 8), rows(a_size_one));
    EXPECT_EQ(lit_box(250), box(300, 193, 304, 200));
    EXPECT_EQ(position_pixel(), at(300, 200));
}

TEST_F(sized_text, size_zero_and_empty_strings_draw_nothing) {
    call("drv_sized_text", {arg::text("AB"), 100, 200, 0});
    EXPECT_EQ(nonzero(), 0u);
    EXPECT_EQ(position_pixel(), at(100, 200));

    call("drv_sized_text_cstr", {10, arg::bytes({0}), 300, 400, 3});
    call("drv_sized_text", {arg::bytes({0, 'A'}), 300, 400, 3});
    EXPECT_EQ(nonzero(), 0u);
    EXPECT_EQ(position_pixel(), at(300, 400));
}

TEST_F(sized_text, c_string_entry_points_copy_at_most_max_index_plus_one) {
    call("drv_sized_text_cstr", {0, arg::text("AB"), 100, 200, 2});
    EXPECT_EQ(art(100, 186, 9, 15), rows(a_size_two));
    EXPECT_EQ(lit_box(), box(100, 186, 108, 200));   // no B
    EXPECT_EQ(position_pixel(), at(100, 200));

    call("drv_sized_text_cstr_rel", {5, arg::text("A"), 200, 0, 2});
    EXPECT_EQ(art(300, 186, 9, 15), rows(a_size_two));
    EXPECT_EQ(position_pixel(), at(300, 200));

    call("drv_sized_text_rel", {arg::text("A"), 200, 0, 2});
    EXPECT_EQ(art(500, 186, 9, 15), rows(a_size_two));
    EXPECT_EQ(position_pixel(), at(500, 200));
}

// The diamond on code 0x0E: 6 by 6 font units normally, 8 by 8 from the
// symbol set right after the escape.
const pixel_box small_diamond = box(100, 188, 112, 200);
const pixel_box large_diamond = box(100, 184, 116, 200);

TEST_F(sized_text, the_escape_acts_on_the_next_stroked_character_only) {
    struct escape_case {
        const char* what;
        std::vector<std::pair<const char*, std::vector<arg>>> between;
        pixel_box diamond;
    };
    const arg symbol = arg::bytes({1, 0x0E});
    const std::vector<escape_case> cases = {
        {"nothing between", {}, large_diamond},
        {"a second escape", {{"drv_sized_text", {escape, 0, 0, 2}}}, large_diamond},
        {"cell text does not touch the flag", {{"drv_text", {arg::text("A"), 500, 500}}}, large_diamond},
        {"the diamond already drawn", {{"drv_sized_text", {symbol, 500, 500, 2}}}, small_diamond},
        {"a character takes it", {{"drv_sized_text", {arg::text("A"), 500, 500, 2}}}, small_diamond},
        {"size 0", {{"drv_sized_text", {arg::text("AB"), 500, 500, 0}}}, small_diamond},
        {"cells at size 1", {{"drv_sized_text", {arg::text("AB"), 500, 500, 1}}}, small_diamond},
        {"an empty C string", {{"drv_sized_text_cstr", {10, arg::bytes({0}), 500, 500, 2}}}, small_diamond},
        {"the escape given to the relative entry", {{"drv_sized_text_rel", {escape, 0, 0, 2}}}, small_diamond},
    };
    for (const escape_case& c : cases) {
        reset();
        ASSERT_EQ(open(4), 0);
        whole_screen();
        call("drv_sized_text", {escape, 0, 0, 2});
        for (const auto& [slot, args] : c.between) call(slot, args);
        call("drv_sized_text", {symbol, 100, 200, 2});
        EXPECT_EQ(lit_box(0, 0, 300, 300), c.diamond) << c.what;
    }
}

TEST_F(sized_text, the_escape_changes_nothing_but_the_flag) {
    call("drv_move_to", {300, 300});
    call("drv_sized_text", {escape, 10, 10, 2});
    EXPECT_EQ(nonzero(), 0u);
    EXPECT_EQ(position_pixel(), at(300, 300));

    // Given to the relative entry it is an empty string: the position
    // moves, nothing is drawn, and the flag is left clear.
    call("drv_sized_text_rel", {escape, 10, 20, 2});
    EXPECT_EQ(nonzero(), 0u);
    EXPECT_EQ(position_pixel(), at(310, 320));
}

TEST_F(sized_text, the_escape_is_used_up_by_a_leading_character) {
    call("drv_sized_text", {escape, 0, 0, 2});
    call("drv_sized_text", {arg::bytes({2, 'A', 0x0E}), 100, 200, 2});
    EXPECT_EQ(art(100, 186, 9, 15), rows(a_size_two));
    // The A ends at (116, 200): the small diamond follows from there.
    EXPECT_EQ(lit_box(110), box(116, 188, 128, 200));
    for (auto [x, y] : {std::pair{122u, 200u}, {116u, 194u}, {122u, 188u}, {128u, 194u}})
        EXPECT_NE(px(x, y), 0) << x << "," << y;
}

TEST_F(sized_text, overline_at_size_three) {
    call("drv_sized_text", {arg::bytes({1, 0xC1}), 10, 50, 3});
    EXPECT_EQ(position_pixel(), at(10, 50));
    call("drv_sized_text", {arg::bytes({1, 0x41}), 110, 50, 3});

    // A bar from (10, 26) to (34, 26), then the A as it is without a bar.
    EXPECT_EQ(art(9, 26, 27, 1), "." + std::string(25, '#') + ".");
    EXPECT_EQ(art(10, 27, 25, 2), rows({std::string(25, '.'), std::string(25, '.')}));
    EXPECT_EQ(art(9, 29, 27, 22), art(109, 29, 27, 22));
    EXPECT_EQ(lit_box(0, 0, 60, 100), box(10, 26, 34, 50));
}

TEST_F(sized_text, strokes_meeting_in_xor_mode_cancel_where_they_meet) {
    call("drv_set_xor_mode");
    call("drv_sized_text", {arg::text("A"), 100, 200, 2});
    EXPECT_EQ(art(100, 186, 9, 15),
              rows({"...###...", ".#.....#.", ".........", "#.......#", "#.......#",
                    "#.......#", "#.......#", "#.......#", ".#######.", "#.......#",
                    "#.......#", "#.......#", "#.......#", "#.......#", "#.......#"}));
    call("drv_sized_text", {arg::text("A"), 100, 200, 2});
    EXPECT_EQ(nonzero(), 0u);
}

TEST_F(sized_text, strokes_are_clipped_by_the_window) {
    // Window edge through the middle of the A: only its left part remains.
    call("drv_set_window", {0, 0, 104, 1279});
    call("drv_sized_text", {arg::text("AB"), 100, 200, 2});
    std::vector<std::string> left;
    for (const std::string& r : a_size_two) left.push_back(r.substr(0, 5));
    EXPECT_EQ(art(100, 186, 5, 15), rows(left));
    EXPECT_EQ(lit_box(), box(100, 186, 104, 200));
}

TEST_F(sized_text, sizes_beyond_the_hosts_limit_wrap_without_trapping) {
    // 128 x size leaves the signed 16-bit range for all of these; the
    // products wrap, the call returns and the position is put back.
    for (int s : {300, 4096, 32767, -32768, -300}) {
        EXPECT_NO_THROW(call("drv_sized_text", {arg::bytes({3, 'A', 0xC1, 0x0E}), 800, 600, s}))
            << "size " << s;
        EXPECT_EQ(position_pixel(), at(800, 600)) << "size " << s;
    }
}

// The stroked capital A at one font unit per pixel: art(x, y - 7, 5, 8).
const std::vector<std::string> a_one_pixel_per_unit = {
    ".###.", "#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#",
};

TEST_F(sized_text, every_entry_point_strokes_at_a_divisor_other_than_one) {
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

TEST_F(sized_text, a_vertical_overline_stands_over_its_own_character) {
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
