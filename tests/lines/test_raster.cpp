// The rasterisers as a host sees them through drv_line at divisor 1 with
// the window over the screen: the pixels of lines, spans and runs, the
// byte writes they cost, the banks they step through, and what happens to
// lines that reach past the frame buffer.
#include <set>
#include <string>
#include <vector>

#include "driver/lines/raster.h"
#include "tests/lines/lines_test.h"

namespace vuv::test {
namespace {

// Row and byte of every write a flat line makes, in the order it walks:
// the pixels of one row that share a byte go out together.
std::vector<pixel> byte_groups(const segment& s) {
    std::vector<pixel> groups;
    for (const point& p : midpoint_line(s.x1, s.y1, s.x2, s.y2)) {
        const pixel g{static_cast<unsigned>(p.x) >> 3, static_cast<unsigned>(p.y)};
        if (groups.empty() || groups.back() != g) groups.push_back(g);
    }
    return groups;
}

class raster : public lines_test {};

TEST_F(raster, worked_lines_light_their_pixels_whichever_end_comes_first) {
    struct worked {
        segment s;
        pixels want;
    };
    const worked cases[] = {
        {{0, 0, 4, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {{0, 4, 4, 2}, {{4, 2}, {2, 3}, {3, 3}, {0, 4}, {1, 4}}},
        {{0, 0, 2, 4}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}},
    };
    xor_mode();
    for (const worked& c : cases) {
        line(c.s.x1, c.s.y1, c.s.x2, c.s.y2);
        EXPECT_EQ(lit(), c.want) << c.s;
        // Drawn again from the other end it must invert exactly these pixels.
        line(c.s.x2, c.s.y2, c.s.x1, c.s.y1);
        EXPECT_EQ(nonzero(), 0u) << c.s << " reversed";
    }
}

TEST_F(raster, lines_in_every_octant_are_midpoint_lines_and_the_same_both_ways) {
    const segment cases[] = {
        // the eight octants and the four diagonals around one centre
        {800, 640, 830, 651}, {800, 640, 811, 670}, {800, 640, 789, 670}, {800, 640, 770, 651},
        {800, 640, 770, 629}, {800, 640, 789, 610}, {800, 640, 811, 610}, {800, 640, 830, 629},
        {800, 640, 820, 660}, {800, 640, 780, 660}, {800, 640, 780, 620}, {800, 640, 820, 620},
        // decisions of exactly 0, near-flat and near-steep
        {10, 10, 14, 12}, {10, 30, 110, 31}, {10, 40, 11, 140}, {300, 300, 301, 299},
        // steep lines that leave a byte to the left and to the right
        {16, 200, 13, 220}, {23, 200, 24, 230},
        // a diagonal falling to the left, drawn from its upper end
        {30, 100, 10, 120},
        // long lines over many banks, corner to corner
        {0, 0, 1599, 1279}, {1599, 0, 0, 1279}, {0, 1279, 1599, 1278}, {5, 0, 7, 1279},
    };
    xor_mode();
    for (const segment& s : cases) {
        line(s.x1, s.y1, s.x2, s.y2);
        EXPECT_EQ(lit(), line_pixels(s.x1, s.y1, s.x2, s.y2)) << s;
        line(s.x2, s.y2, s.x1, s.y1);
        EXPECT_EQ(nonzero(), 0u) << s << " reversed";
    }
}

TEST_F(raster, one_point_lines_light_one_pixel_solid_and_dashed) {
    line(5, 9, 5, 9);
    EXPECT_EQ(lit(), (pixels{{5, 9}}));
    call("drv_dashed_line", {7, 9, 7, 9});
    EXPECT_EQ(lit(), (pixels{{5, 9}, {7, 9}}));
}

TEST_F(raster, spans_write_partial_bytes_at_their_ends_and_whole_bytes_between) {
    struct span_case {
        int x1, x2;
        unsigned first_byte;
        std::vector<uint8_t> masks;
    };
    // 100..1099: pixels 100..103 of byte 12, bytes 13..136 whole, then
    // pixels 1096..1099 of byte 137.
    std::vector<uint8_t> long_span(126, 0xFF);
    long_span.front() = 0x0F;
    long_span.back() = 0xF0;
    const span_case cases[] = {
        {3, 20, 0, {0x1F, 0xFF, 0xF8}},
        {20, 3, 0, {0x1F, 0xFF, 0xF8}},
        {2, 5, 0, {0x3C}},
        {0, 7, 0, {0xFF}},
        {0, 8, 0, {0xFF, 0x80}},
        {13, 13, 1, {0x04}},
        {1597, 1599, 199, {0x07}},
        {100, 1099, 12, long_span},
    };
    color(1);   // plane 0 alone: one window write per byte written
    unsigned y = 5;
    for (const span_case& c : cases) {
        board().reset_counters();
        line(c.x1, static_cast<int>(y), c.x2, static_cast<int>(y));
        const auto n = static_cast<unsigned>(c.masks.size());
        EXPECT_EQ(board().counters().window_write_bytes, n) << c.x1 << ".." << c.x2;
        for (unsigned b = 0; b < n; ++b) {
            EXPECT_EQ(board().plane_byte(0, y, c.first_byte + b), c.masks[b]) << c.x1 << ".." << c.x2 << " byte " << b;
        }
        if (c.first_byte > 0) {
            EXPECT_EQ(board().plane_byte(0, y, c.first_byte - 1), 0);
        }
        EXPECT_EQ(board().plane_byte(0, y, c.first_byte + n), 0);
        y += 2;
    }
    EXPECT_EQ(nonzero(), 18u + 18u + 4u + 8u + 9u + 1u + 3u + 1000u);
}

// The span helper the spans and the rectangles share: every start phase
// and every width up to five bytes gives each byte of the span once, left
// to right, with exactly the span's pixels.
TEST(span_bytes, cover_exactly_the_pixels_of_the_span_one_call_a_byte) {
    for (uint16_t x1 = 0; x1 < 24; ++x1) {
        for (uint16_t x2 = x1; x2 < x1 + 41; ++x2) {
            std::vector<uint16_t> lit;
            uint16_t next = 0;
            lines::for_each_span_byte(x1, x2, [&](uint16_t i, uint8_t m) {
                EXPECT_EQ(i, next) << x1 << ".." << x2;
                next = static_cast<uint16_t>(i + 1);
                for (uint16_t b = 0; b < 8; ++b)
                    if (m & (0x80 >> b)) lit.push_back(static_cast<uint16_t>(((x1 >> 3) + i) * 8 + b));
            });
            std::vector<uint16_t> want;
            for (uint16_t x = x1; x <= x2; ++x) want.push_back(x);
            EXPECT_EQ(lit, want) << x1 << ".." << x2;
            EXPECT_EQ(next, (x2 >> 3) - (x1 >> 3) + 1) << x1 << ".." << x2;
        }
    }
}

TEST_F(raster, flat_lines_write_each_byte_of_a_row_once) {
    const segment cases[] = {
        {0, 0, 4, 2}, {0, 10, 40, 11}, {300, 38, 100, 30}, {5, 60, 37, 68}, {700, 900, 1500, 700},
    };
    color(1);
    for (const segment& s : cases) {
        board().reset_counters();
        line(s.x1, s.y1, s.x2, s.y2);
        EXPECT_EQ(board().counters().window_write_bytes, byte_groups(s).size()) << s;
    }
    std::vector<point> all;
    for (const segment& s : cases) {
        for (const point& p : midpoint_line(s.x1, s.y1, s.x2, s.y2)) all.push_back(p);
    }
    EXPECT_EQ(lit(), visible(all));
}

TEST_F(raster, vertical_runs_and_flat_lines_step_into_the_neighbouring_banks) {
    struct bank_case {
        segment s;
        std::vector<unsigned> banks;   // of the writes, in order
    };
    std::vector<unsigned> run_60_70(4, 0);
    run_60_70.insert(run_60_70.end(), 7, 1);
    std::vector<unsigned> run_60_200;
    for (unsigned y = 60; y <= 200; ++y) run_60_200.push_back(y >> 6);
    std::vector<unsigned> run_bottom;
    for (unsigned y = 1200; y <= 1279; ++y) run_bottom.push_back(y >> 6);
    auto flat_banks = [](const segment& s) {
        std::vector<unsigned> b;
        for (const pixel& g : byte_groups(s)) b.push_back(g.second >> 6);
        return b;
    };
    const segment rising{100, 64, 140, 63}, falling{100, 63, 140, 64}, two_up{10, 130, 400, 60};
    const bank_case cases[] = {
        {{13, 60, 13, 70}, run_60_70},
        {{13, 70, 13, 60}, run_60_70},
        {{200, 60, 200, 200}, run_60_200},
        {{1599, 1279, 1599, 1200}, run_bottom},
        {rising, flat_banks(rising)},
        {falling, flat_banks(falling)},
        {two_up, flat_banks(two_up)},
    };
    ASSERT_EQ(flat_banks(rising).front(), 1u);
    ASSERT_EQ(flat_banks(rising).back(), 0u);
    color(1);
    board().set_port_trace(true);
    xor_mode();
    for (const bank_case& c : cases) {
        board().clear_port_trace();
        line(c.s.x1, c.s.y1, c.s.x2, c.s.y2);
        EXPECT_EQ(lit(), line_pixels(c.s.x1, c.s.y1, c.s.x2, c.s.y2)) << c.s;
        EXPECT_EQ(banks_selected(), c.banks) << c.s;
        line(c.s.x1, c.s.y1, c.s.x2, c.s.y2);
        ASSERT_EQ(nonzero(), 0u) << c.s;
    }
}

TEST_F(raster, lines_take_the_colour_planes) {
    color(9);
    line(0, 0, 9, 0);
    color(12);
    line(0, 1, 9, 3);
    color(0);
    line(0, 4, 9, 4);
    EXPECT_EQ(art(0, 0, 10, 5, true), rows({
                                           "9999999999",
                                           "CCC.......",
                                           "...CCCC...",
                                           ".......CCC",
                                           "..........",
                                       }));
}

// Offsets that put a line partly or wholly beyond the frame buffer: only the
// part on the frame buffer is written; nothing wraps onto the next row, the
// next plane or the other side of the screen.
TEST_F(raster, lines_beyond_the_frame_buffer_draw_only_their_part_on_it) {
    struct edge_case {
        int off_x, off_y;
        segment world;
    };
    const edge_case cases[] = {
        {-10, -10, {0, 0, 20, 20}},
        {-10, -10, {0, 40, 60, 70}},
        {-10, -10, {5, 0, 7, 30}},
        {-200, 5, {0, 0, 300, 0}},
        {1590, 100, {0, 0, 30, 12}},
        {1590, 100, {30, 0, 0, 40}},
        {5, 1270, {0, 0, 40, 20}},
        {-1200, -1200, {0, 0, 1279, 1279}},
    };
    xor_mode();
    for (const edge_case& c : cases) {
        offset(c.off_x, c.off_y);
        const segment px{c.world.x1 + c.off_x, c.world.y1 + c.off_y, c.world.x2 + c.off_x, c.world.y2 + c.off_y};
        line(c.world.x1, c.world.y1, c.world.x2, c.world.y2);
        EXPECT_EQ(lit(), line_pixels(px.x1, px.y1, px.x2, px.y2)) << px;
        line(c.world.x2, c.world.y2, c.world.x1, c.world.y1);
        EXPECT_EQ(nonzero(), 0u) << px << " reversed";
    }
}

TEST_F(raster, nothing_wraps_past_column_2047_onto_the_next_row) {
    offset(2000, 0);
    line(0, 10, 99, 10);   // columns 2000..2099 of row 10
    line(0, 20, 99, 23);   // a flat line leaving the row's 256 bytes
    line(40, 30, 60, 60);  // a steep one
    line(60, 70, 60, 70);  // a single pixel at 2060

    EXPECT_EQ(nonzero(), 0u);
    for (unsigned p = 0; p < 4; ++p) {
        // What lies on the frame buffer is drawn, up to its last byte.
        EXPECT_EQ(board().plane_byte(p, 10, 250), 0xFF);
        EXPECT_EQ(board().plane_byte(p, 10, 255), 0xFF);
        for (unsigned y : {10u, 11u, 20u, 21u, 22u, 23u, 24u, 30u, 31u, 45u, 60u, 61u, 70u, 71u}) {
            for (unsigned b = 0; b < 16; ++b) ASSERT_EQ(board().plane_byte(p, y, b), 0) << y << " " << b;
        }
    }
}

TEST_F(raster, nothing_wraps_past_row_2047_into_the_next_plane) {
    offset(0, 2040);
    line(5, 0, 5, 20);      // rows 2040..2060
    line(10, 0, 30, 20);    // a diagonal
    line(40, 2, 120, 12);   // a flat line
    line(200, 3, 200, 3);   // a single pixel at row 2043
    line(300, 30, 300, 30); // and one at row 2070
    // Plane 1 begins where plane 0's row 2047 ends: its first rows are the
    // top of the screen, and must stay clear.
    EXPECT_EQ(nonzero(), 0u);
    for (unsigned y = 2040; y <= 2047; ++y) EXPECT_EQ(board().plane_byte(0, y, 0), 0x04) << y;
    EXPECT_EQ(board().plane_byte(0, 2043, 25), 0x80);
}

} // namespace
} // namespace vuv::test
