// Character-cell text: glyphs copied into the frame buffer at divisor 1,
// clipped per cell against the window, with overlines and control cells.
#include <string>
#include <vector>

#include "tests/text/text_test.h"

namespace vuv::test {
namespace {

using host::arg;

// The capital A as it must stand on the reference row 200 (row 192 above
// the cell stays clear, row 200 is the empty descender row).
const std::vector<std::string> capital_a = {
    "........", "..###...", ".#...#..", "#.....#.", "#.....#.",
    "#######.", "#.....#.", "#.....#.", "........",
};

class cell_text : public text_test {
protected:
    // Rows y - 8 .. y of 16 columns from x: the A then the B.
    static std::string expected_ab() {
        const std::string b = glyph_art('B');
        std::vector<std::string> r;
        r.push_back(capital_a[0] + "........");
        for (int k = 0; k < 8; ++k) r.push_back(capital_a[1 + k] + b.substr(9 * k, 8));
        return rows(r);
    }
    // Rows y - 9 .. y of the cell at x (one column either side): the bar on
    // the top row, a clear row, then the glyph of A.
    static std::string overlined_a() {
        const std::string a = glyph_art('A');
        std::vector<std::string> r = {".########.", ".........."};
        for (int k = 0; k < 8; ++k) r.push_back("." + a.substr(9 * k, 8) + ".");
        return rows(r);
    }
};

TEST_F(cell_text, ab_stands_on_the_reference_row_and_keeps_the_position) {
    call("drv_text", {arg::text("AB"), 100, 200});

    EXPECT_EQ(art(100, 192, 16, 9), expected_ab());
    EXPECT_EQ(cell(108, 200), glyph_art('B'));
    EXPECT_EQ(nonzero(), glyph_pixels('A') + glyph_pixels('B'));
    EXPECT_EQ(position_pixel(), at(100, 200));
}

TEST_F(cell_text, every_bit_shift_gives_the_same_picture_moved) {
    // x = 100 writes whole bytes; 101..107 split every row over two bytes.
    for (unsigned k = 0; k < 8; ++k) {
        const unsigned x = 100 + k, y = 40 + 12 * k;
        call("drv_text", {arg::text("AB"), static_cast<int>(x), static_cast<int>(y)});
        EXPECT_EQ(art(x, y - 8, 16, 9), expected_ab()) << "x = " << x;
    }
    EXPECT_EQ(nonzero(), 8 * (glyph_pixels('A') + glyph_pixels('B')));
}

TEST_F(cell_text, overline_bar_lies_on_row_nine_above_and_spares_row_eight) {
    for (unsigned x : {100u, 203u}) {
        fill_pattern(x - 2, 190, 12, 3);
        std::string want = art(x - 2, 190, 12, 3);
        for (unsigned c = 0; c < 8; ++c) want[13 + 2 + c] = '#';   // row 191

        call("drv_text", {arg::bytes({1, 0xC1}), static_cast<int>(x), 200});

        EXPECT_EQ(art(x - 2, 190, 12, 3), want) << "x = " << x;
        EXPECT_EQ(cell(x, 200), glyph_art('A')) << "x = " << x;
    }
}

TEST_F(cell_text, control_codes_take_a_blank_cell_without_overline) {
    for (uint8_t middle : {0x01, 0x00, 0x1F, 0x81, 0x9F}) {
        reset();
        ASSERT_EQ(open(4), 0);
        whole_screen();
        call("drv_text", {arg::bytes({3, 0x41, middle, 0x42}), 100, 200});

        EXPECT_EQ(cell(100, 200), glyph_art('A')) << int(middle);
        EXPECT_EQ(cell(116, 200), glyph_art('B')) << int(middle);
        EXPECT_EQ(nonzero(), glyph_pixels('A') + glyph_pixels('B')) << int(middle);
    }
}

TEST_F(cell_text, characters_are_clipped_whole_against_the_window) {
    struct clip_case {
        int x, y;
        int xmin, ymin, xmax, ymax;
        std::vector<int> drawn;   // indexes of ABCD that appear
    };
    const clip_case cases[] = {
        {100, 200, 100, 0, 122, 1279, {0, 1}},
        {100, 200, 100, 0, 123, 1279, {0, 1}},
        {100, 200, 100, 0, 124, 1279, {0, 1, 2}},
        {100, 200, 100, 0, 131, 1279, {0, 1, 2}},
        {100, 200, 100, 0, 132, 1279, {0, 1, 2, 3}},
        {92, 200, 100, 0, 1599, 1279, {1, 2, 3}},    // first cell cut on the left
        {68, 200, 100, 0, 1599, 1279, {}},           // every cell cut on the left
        {60, 200, 100, 0, 1599, 1279, {}},           // the string ends left of it
        {200, 200, 0, 0, 199, 1279, {}},             // starts right of it
        {100, 106, 0, 100, 1599, 300, {}},           // top row above the window
        {100, 107, 0, 100, 1599, 300, {0, 1, 2, 3}},
        {100, 300, 0, 100, 1599, 300, {0, 1, 2, 3}},
        {100, 301, 0, 100, 1599, 300, {}},
    };
    for (const clip_case& c : cases) {
        reset();
        ASSERT_EQ(open(4), 0);
        call("drv_set_window", {c.xmin, c.ymin, c.xmax, c.ymax});
        // Offset equal to the window minimum: world and pixel coincide.
        call("drv_set_offset", {c.xmin, c.ymin});
        call("drv_text", {arg::text("ABCD"), c.x, c.y});

        unsigned want_pixels = 0;
        for (int i = 0; i < 4; ++i) {
            const bool drawn = std::find(c.drawn.begin(), c.drawn.end(), i) != c.drawn.end();
            const uint8_t ch = static_cast<uint8_t>('A' + i);
            const unsigned cx = static_cast<unsigned>(c.x + 8 * i);
            EXPECT_EQ(cell(cx, c.y), drawn ? glyph_art(ch) : glyph_art(' '))
                << "x " << c.x << " y " << c.y << " window " << c.xmin << ".." << c.xmax << ", "
                << c.ymin << ".." << c.ymax << " cell " << i;
            if (drawn) want_pixels += glyph_pixels(ch);
        }
        EXPECT_EQ(nonzero(), want_pixels) << "x " << c.x << " y " << c.y;
    }
}

TEST_F(cell_text, cells_map_through_window_minimum_and_offset) {
    struct map_case {
        int xmin, ymin, offset_x, offset_y;
        unsigned px, py;   // where the reference point (100, 200) lands
    };
    const map_case cases[] = {
        {0, 0, 300, 400, 400, 600},
        {50, 60, 0, 0, 50, 140},
        {-100, -50, 7, 3, 207, 253},
    };
    for (const map_case& c : cases) {
        reset();
        ASSERT_EQ(open(4), 0);
        call("drv_set_window", {c.xmin, c.ymin, 1500, 1200});
        call("drv_set_offset", {c.offset_x, c.offset_y});
        call("drv_text", {arg::text("A"), 100, 200});
        EXPECT_EQ(cell(c.px, c.py), glyph_art('A')) << c.xmin << "," << c.ymin;
        EXPECT_EQ(nonzero(), glyph_pixels('A'));
    }
}

TEST_F(cell_text, relative_entry_points_move_the_position_and_draw_there) {
    call("drv_move_to", {50, 150});
    call("drv_text_rel", {arg::text("AB"), 50, 50});
    EXPECT_EQ(art(100, 192, 16, 9), expected_ab());
    EXPECT_EQ(position_pixel(), at(100, 200));

    call("drv_text_cstr_rel", {10, arg::text("AB"), 200, -100});
    EXPECT_EQ(art(300, 92, 16, 9), expected_ab());
    EXPECT_EQ(position_pixel(), at(300, 100));
    EXPECT_EQ(nonzero(), 2 * (glyph_pixels('A') + glyph_pixels('B')));
}

TEST_F(cell_text, other_divisors_draw_nothing_but_still_move_the_position) {
    call("drv_set_scale", {2});

    call("drv_text_cstr", {4, arg::text("HELLO"), 40, 100});
    EXPECT_EQ(nonzero(), 0u);
    EXPECT_EQ(position_pixel(), at(20, 50));

    call("drv_text_cstr_rel", {4, arg::text("HELLO"), 10, 20});
    EXPECT_EQ(nonzero(), 0u);
    EXPECT_EQ(position_pixel(), at(25, 60));

    call("drv_text", {arg::text("AB"), 200, 300});
    EXPECT_EQ(nonzero(), 0u);
    EXPECT_EQ(position_pixel(), at(100, 150));

    call("drv_text_rel", {arg::text("AB"), -100, 10});
    EXPECT_EQ(nonzero(), 0u);
    EXPECT_EQ(position_pixel(), at(50, 155));
}

TEST_F(cell_text, c_strings_are_cut_at_max_index_plus_one_and_at_the_nul) {
    struct cut_case {
        int max_index;
        std::vector<uint8_t> bytes;   // as placed in host memory
        unsigned drawn;
    };
    const std::vector<uint8_t> hello = {'H', 'E', 'L', 'L', 'O', 0};
    const cut_case cases[] = {
        {0, hello, 1},     {3, hello, 4},      {4, hello, 5},
        {5, hello, 5},     {1000, hello, 5},   {32767, hello, 5},
        {-1, hello, 0},    {-32768, hello, 0},
        {10, {'H', 'E', 'L', 0, 'L', 'O', 0}, 3},
    };
    unsigned y = 20;
    for (const cut_case& c : cases) {
        call("drv_text_cstr", {c.max_index, arg::bytes(c.bytes), 100, static_cast<int>(y)});
        for (unsigned i = 0; i < 5; ++i) {
            EXPECT_EQ(cell(100 + 8 * i, y), i < c.drawn ? glyph_art(c.bytes[i]) : glyph_art(' '))
                << "max_index " << c.max_index << " cell " << i;
        }
        y += 12;
    }
}

TEST_F(cell_text, a_long_c_string_is_cut_to_255_characters) {
    // A window wider than the screen lets all 255 cells land in the rows'
    // hidden columns (up to 2047), where plane memory shows them.
    call("drv_set_window", {0, 0, 2100, 1279});
    std::vector<uint8_t> s(300, 'H');
    s.push_back(0);
    call("drv_text_cstr", {1000, arg::bytes(s), 0, 100});

    const uint8_t* h = &text::bitmap_font[8 * ('H' - 0x20)];
    for (unsigned bx = 0; bx < 256; ++bx) {
        for (unsigned k = 0; k < 8; ++k) {
            const uint8_t want = bx < 255 ? h[k] : 0;
            ASSERT_EQ(board().plane_byte(0, 100 - k, bx), want) << "cell " << bx << " row " << k;
        }
    }
}

TEST_F(cell_text, glyphs_take_the_colour_and_xor_twice_restores) {
    // Colour 10 writes planes 0 and 2: grey level 10 ('A' in the values).
    call("drv_set_color", {10});
    call("drv_text", {arg::text("A"), 100, 200});
    std::string want = glyph_art('A');
    for (char& c : want) if (c == '#') c = 'A';
    EXPECT_EQ(art(100, 193, 8, 8, true), want);

    call("drv_set_color", {15});
    fill_pattern(300, 180, 40, 30);
    const std::vector<uint8_t> before = board().picture();
    call("drv_set_xor_mode");
    const arg text = arg::bytes({4, 'A', 0xC1, 'g', 0xDF});
    call("drv_text", {text, 303, 200});
    EXPECT_NE(board().picture(), before);
    call("drv_text", {text, 303, 200});
    EXPECT_EQ(board().picture(), before);
}

// Cells whose rows leave the frame buffer: what lies above row 0 (or past
// a plane's last row, or past a row's last byte) is dropped; it must never
// reach a hidden bank, the neighbouring plane or the next row.
TEST_F(cell_text, overline_near_the_top_is_dropped_not_wrapped) {
    for (int y : {7, 8, 9}) {
        reset();
        ASSERT_EQ(open(4), 0);
        whole_screen();
        call("drv_text", {arg::bytes({1, 0xC1}), 100, y});

        EXPECT_EQ(cell(100, static_cast<unsigned>(y)), glyph_art('A')) << "y " << y;
        // Row 0 is the glyph's top row for y 7, the spared row for y 8,
        // and the bar's row only for y 9.
        const char* row0 = y == 9 ? "########" : y == 8 ? "........" : "..###...";
        EXPECT_EQ(art(100, 0, 8, 1), row0) << "y " << y;
        EXPECT_EQ(bytes_outside_rows(0, static_cast<unsigned>(y)), 0u) << "y " << y;
    }
}

TEST_F(cell_text, rows_above_row_zero_are_dropped) {
    // offset -4 puts the reference row 7 on row 3: the top half of the
    // cell (and its bar) would lie above the frame buffer.
    call("drv_set_offset", {0, -4});
    call("drv_text", {arg::bytes({1, 0xC1}), 100, 7});
    EXPECT_EQ(art(100, 0, 8, 4), rows({"#######.", "#.....#.", "#.....#.", "........"}));
    EXPECT_EQ(bytes_outside_rows(0, 3), 0u);

    // Wholly above: nothing anywhere in plane memory.
    reset();
    ASSERT_EQ(open(4), 0);
    whole_screen();
    call("drv_set_offset", {0, -100});
    call("drv_text", {arg::bytes({2, 0xC1, 0xDF}), 100, 50});
    EXPECT_EQ(plane_bytes_set(), 0u);
}

TEST_F(cell_text, rows_past_a_planes_last_row_stay_out_of_the_next_plane) {
    // Reference row 2050: rows 2043..2047 are the plane's own (hidden)
    // rows; 2048..2050 would be the next plane's first rows.
    call("drv_set_window", {0, 0, 1599, 2100});
    call("drv_text", {arg::text("A"), 96, 2050});
    const uint8_t* a = &text::bitmap_font[8 * ('A' - 0x20)];
    for (unsigned p = 0; p < 4; ++p)
        for (unsigned k = 3; k < 8; ++k)
            EXPECT_EQ(board().plane_byte(p, 2050 - k, 12), a[k]) << "plane " << p << " k " << k;
    EXPECT_EQ(bytes_outside_rows(2043, 2047), 0u);
}

TEST_F(cell_text, a_cell_in_the_last_byte_of_a_row_does_not_spill_into_the_next_row) {
    // Column 2044 is byte 255, shift 4: the right half of each glyph row
    // would be byte 256, which is byte 0 of the row below.
    call("drv_set_window", {0, 0, 3000, 1279});
    call("drv_text", {arg::bytes({1, 0xC1}), 2044, 63});   // row 63: last of bank 0
    const uint8_t* a = &text::bitmap_font[8 * ('A' - 0x20)];
    for (unsigned p = 0; p < 4; ++p) {
        for (unsigned k = 0; k < 8; ++k)
            EXPECT_EQ(board().plane_byte(p, 63 - k, 255), a[k] >> 4) << "plane " << p << " k " << k;
        EXPECT_EQ(board().plane_byte(p, 63 - 9, 255), 0x0F) << "plane " << p;
        for (unsigned y = 0; y < 2048; ++y)
            ASSERT_EQ(board().plane_byte(p, y, 0), 0) << "plane " << p << " row " << y;
    }
    EXPECT_EQ(bytes_outside_rows(54, 63), 0u);
}

TEST_F(cell_text, cells_whose_rows_cross_a_bank_have_no_seam) {
    // Row 64 is the first row of bank 1 (and 128 of bank 2): glyph rows and
    // the bar are stepped upward across the boundary, also at a shift.
    for (int y : {64, 65, 70, 71, 72, 73, 136}) {
        for (int x : {96, 101}) {
            reset();
            ASSERT_EQ(open(4), 0);
            whole_screen();
            call("drv_text", {arg::bytes({1, 0xC1}), x, y});
            const unsigned ux = static_cast<unsigned>(x), uy = static_cast<unsigned>(y);
            EXPECT_EQ(art(ux - 1, uy - 9, 10, 10), overlined_a()) << "x " << x << " y " << y;
            // Nothing landed in another bank's rows or another plane.
            EXPECT_EQ(bytes_outside_rows(uy - 9, uy), 0u) << "x " << x << " y " << y;
        }
    }
}

TEST_F(cell_text, cells_off_either_end_of_a_row_are_cut_not_wrapped) {
    // A window wider than the frame buffer and offsets that push cells off
    // its left or right end. Whatever of a cell lies outside columns
    // 0..2047 is dropped; nothing may reappear on the other side of the row.
    struct edge_case {
        const char* what;
        int offset_x;
        int x;            // world x of the one-character string (window min 0)
        unsigned from;    // first column of the A's cell still drawn (0..8)
    };
    const edge_case cases[] = {
        {"whole cell left of column 0", -16, 0, 8},
        {"its byte just left of column 0", -8, 0, 8},
        {"shifted, the left half off", -4, 0, 4},
        {"shifted, one column left", -1, 0, 1},
        {"far left", -2000, 0, 8},
        {"right of the last byte", 0, 2048, 8},
        {"far right", 0, 2100, 8},
    };
    for (const edge_case& c : cases) {
        reset();
        ASSERT_EQ(open(4), 0);
        call("drv_set_window", {0, 0, 4000, 1279});
        call("drv_set_offset", {c.offset_x, 0});
        call("drv_text", {arg::bytes({1, 0xC1}), c.x, 200});

        // What the board shows: the A's columns from `from` on, at screen
        // column 0 onward; nothing else anywhere in plane memory.
        const std::string a = overlined_a();
        std::vector<std::string> want;
        unsigned expected = 0;
        for (unsigned r = 0; r < 10; ++r) {
            const std::string row = a.substr(11 * r + 1, 8);
            std::string shown = c.from < 8 ? row.substr(c.from) : "";
            for (char ch : shown) expected += ch == '#';
            want.push_back(shown);
        }
        if (c.from < 8) {
            EXPECT_EQ(art(0, 191, 8 - c.from, 10), rows(want)) << c.what;
        }
        EXPECT_EQ(nonzero(), expected) << c.what;
        unsigned set_bytes = 0;
        for (unsigned p = 0; p < 4; ++p)
            for (unsigned r = 0; r < 2048; ++r)
                for (unsigned b = 1; b < 256; ++b) set_bytes += board().plane_byte(p, r, b) != 0;
        EXPECT_EQ(set_bytes, 0u) << c.what << ": bytes beyond column 7";
        EXPECT_EQ(bytes_outside_rows(191, 200), 0u) << c.what;
    }
}

TEST_F(cell_text, a_shifted_glyph_row_is_two_byte_writes_even_with_an_empty_half) {
    // The exclamation mark (column 3 only) at shift 3 leaves every right
    // half empty; both bytes of each row are still written, in each plane
    // of the colour. Eight rows, plus the bar row with the overline.
    struct cost_case {
        int x;
        uint8_t ch;
        int colour;
        unsigned writes;   // window bytes written
    };
    const cost_case cases[] = {
        {96, '!', 15, 8 * 4},
        {99, '!', 15, 2 * 8 * 4},
        {99, 0xA1, 15, 2 * 9 * 4},
        {99, '!', 9, 2 * 8 * 2},
        {96, 0xA1, 9, 9 * 2},
    };
    for (const cost_case& c : cases) {
        call("drv_set_color", {c.colour});
        board().reset_counters();
        call("drv_text", {arg::bytes({1, c.ch}), c.x, 300});
        EXPECT_EQ(board().counters().window_write_bytes, c.writes)
            << "x " << c.x << " char " << int(c.ch) << " colour " << c.colour;
    }
}

} // namespace
} // namespace vuv::test
