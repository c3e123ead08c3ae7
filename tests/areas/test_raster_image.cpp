// Raster images: the eight orientations, clipping in whole bytes at the
// sides and exact rows at the top and bottom, the scale divisor, and images
// too big for the work buffer or the frame buffer's rows.
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pc/memory.h"
#include "tests/areas/areas_test.h"

namespace vuv::test {
namespace {

using host::arg;

// A 13 x 6 source that no turn or mirror maps onto itself. Columns 13..15
// are the row's padding; '+' marks padding bits that are set, which only
// the untransformed image (code 0) and the top-to-bottom copy (code 6) draw.
const std::vector<std::string> glyph = {
    "#########....+..",
    "#...............",
    "######..........",
    "#..........#...+",
    "#...........#...",
    "#..........##+..",
};

std::vector<uint8_t> bits_of(const std::vector<std::string>& rows) {
    std::vector<uint8_t> out;
    for (const std::string& r : rows) {
        for (size_t b = 0; b < r.size(); b += 8) {
            uint8_t v = 0;
            for (size_t k = 0; k < 8 && b + k < r.size(); ++k)
                if (r[b + k] != '.') v |= static_cast<uint8_t>(0x80 >> k);
            out.push_back(v);
        }
    }
    return out;
}

class raster_image : public areas_test {
protected:
    void image(const std::vector<uint8_t>& bytes, int rows, int row_bytes, int rel_x, int rel_y, int smx = 0,
               int smy = 0, int orientation = 0) {
        call("drv_raster_image", {arg::bytes(bytes), rows, row_bytes, rel_x, rel_y, smx, smy, orientation});
    }
    void image_at(int x, int y, const std::vector<uint8_t>& bytes, int rows, int row_bytes, int smx = 0,
                  int smy = 0, int orientation = 0) {
        call("drv_move_to", {x, y});
        image(bytes, rows, row_bytes, 0, 0, smx, smy, orientation);
    }
};

TEST_F(raster_image, eight_orientations_place_every_source_pixel_where_the_table_says) {
    const int X = 12, Y = 5;
    using place = std::function<std::pair<int, int>(int, int)>;   // (i, j) -> (row, column)
    struct orient_case {
        int code;
        int rows, row_bytes;
        place to;
        bool padding;   // the source's padding bits are drawn (moved like pixels)
    };
    const orient_case cases[] = {
        {0, 6, 2, [](int i, int j) { return std::pair{i, j}; }, true},
        {1, 13, 1, [](int i, int j) { return std::pair{X - j, i}; }, false},
        {2, 6, 2, [](int i, int j) { return std::pair{Y - i, X - j}; }, false},
        {3, 13, 1, [](int i, int j) { return std::pair{j, Y - i}; }, false},
        {4, 6, 2, [](int i, int j) { return std::pair{i, X - j}; }, false},
        {5, 13, 1, [](int i, int j) { return std::pair{j, i}; }, false},
        {6, 6, 2, [](int i, int j) { return std::pair{Y - i, j}; }, true},
        {7, 13, 1, [](int i, int j) { return std::pair{X - j, Y - i}; }, false},
        // Only the low byte counts, and any other code without bit 2 turns 180.
        {0x105, 13, 1, [](int i, int j) { return std::pair{j, i}; }, false},
        {8, 6, 2, [](int i, int j) { return std::pair{Y - i, X - j}; }, false},
    };
    const std::vector<uint8_t> src = bits_of(glyph);
    for (const orient_case& c : cases) {
        for (int x : {200, 203}) {
            start();
            image_at(x, 100, src, c.rows, c.row_bytes, X, Y, c.code);
            std::vector<std::string> want(20, std::string(24, '.'));
            for (int i = 0; i <= Y; ++i) {
                for (int j = 0; j < 16; ++j) {
                    const char k = glyph[i][j];
                    if (k == '.' || (k == '+' && !c.padding)) continue;
                    const auto [r, col] = c.to(i, j);
                    want[r + 2][col + 4] = '#';
                }
            }
            EXPECT_EQ(art(x - 4, 98, 24, 20), rows(want)) << "code " << c.code << " at x " << x;
        }
    }
}

TEST_F(raster_image, sides_are_cut_in_whole_bytes_and_the_top_and_bottom_to_the_row) {
    // Window 100..299 x 100..199 with world units as pixels. A 3-byte,
    // 8-row image; each case names the image columns and rows that show.
    std::vector<uint8_t> src;
    for (int r = 0; r < 8; ++r) {
        src.push_back(static_cast<uint8_t>(0x80 >> r | 0x01));
        src.push_back(static_cast<uint8_t>(0xA0 | r));
        src.push_back(static_cast<uint8_t>(0x11 << (r & 3)));
    }
    struct cut_case {
        const char* what;
        int x, y;
        int col0, col1, row0, row1;   // image columns and rows drawn; col1 < col0: none
    };
    const cut_case cases[] = {
        {"inside", 150, 150, 0, 23, 0, 7},
        {"1 pixel left of the window", 99, 150, 8, 23, 0, 7},
        {"8 pixels left", 92, 150, 8, 23, 0, 7},
        {"9 pixels left", 91, 150, 16, 23, 0, 7},
        {"16 pixels left", 84, 150, 16, 23, 0, 7},
        {"17 pixels left: nothing", 83, 150, 1, 0, 0, 0},
        {"1 pixel past the right", 277, 150, 0, 15, 0, 7},
        {"9 pixels past the right", 285, 150, 0, 7, 0, 7},
        {"3 rows above the top", 150, 97, 0, 23, 3, 7},
        {"2 rows below the bottom", 150, 194, 0, 23, 0, 5},
        {"left and top together", 95, 96, 8, 23, 4, 7},
        {"wholly above", 150, 92, 1, 0, 0, 0},
        {"wholly left", 70, 150, 1, 0, 0, 0},
    };
    for (const cut_case& c : cases) {
        start();
        call("drv_set_window", {100, 100, 299, 199});
        call("drv_set_offset", {100, 100});
        image_at(c.x, c.y, src, 8, 3);
        std::vector<std::pair<unsigned, unsigned>> want;
        for (int r = c.row0; r <= c.row1 && c.col1 >= c.col0; ++r)
            for (int j = c.col0; j <= c.col1; ++j)
                if (src[r * 3 + j / 8] & (0x80 >> (j % 8))) want.emplace_back(unsigned(c.x + j), unsigned(c.y + r));
        EXPECT_EQ(lit(), want) << c.what;
    }
}

TEST_F(raster_image, one_image_pixel_is_one_screen_pixel_at_any_divisor) {
    // Divisor 2: 2 bytes x 10 rows is 16 x 10 pixels and 32 x 20 world units.
    std::vector<uint8_t> src;
    for (int r = 0; r < 10; ++r) {
        src.push_back(static_cast<uint8_t>(0xF0 >> (r % 5)));
        src.push_back(static_cast<uint8_t>(0x81 | (r << 2)));
    }
    struct scale_case {
        int xmax, ymax;
        unsigned bytes, rows;
    };
    const scale_case cases[] = {
        {40 + 31, 60 + 19, 2, 10},   // exactly the image's extent
        {40 + 30, 60 + 19, 1, 10},   // one world unit short: the right byte goes
        {40 + 31, 60 + 18, 2, 9},    // one unit short at the bottom: a row goes
    };
    for (const scale_case& c : cases) {
        start();
        call("drv_set_window", {0, 0, c.xmax, c.ymax});
        call("drv_set_scale", {2});
        image_at(40, 60, src, 10, 2);
        std::vector<std::string> want(12, std::string(20, '.'));
        for (unsigned r = 0; r < c.rows; ++r)
            for (unsigned j = 0; j < 8 * c.bytes; ++j)
                if (src[r * 2 + j / 8] & (0x80 >> (j % 8))) want[r + 1][j + 2] = '#';
        EXPECT_EQ(art(18, 29, 20, 12), rows(want)) << c.xmax << "," << c.ymax;
    }
}

TEST_F(raster_image, an_unaligned_image_writes_one_byte_more_per_row) {
    const std::vector<uint8_t> src(15, 0x5A);   // 3 bytes x 5 rows
    for (const auto& [x, bytes] : {std::pair{96, 3u}, std::pair{97, 4u}, std::pair{103, 4u}}) {
        board().reset_counters();
        image_at(x, 200, src, 5, 3);
        EXPECT_EQ(board().counters().window_write_bytes, 5u * bytes * 4) << "x " << x;
    }
}

TEST_F(raster_image, the_position_moves_to_the_corner_even_when_nothing_is_drawn) {
    call("drv_set_window", {100, 100, 599, 499});
    call("drv_set_offset", {100, 100});
    const std::vector<uint8_t> src = {0x80};
    call("drv_move_to", {300, 300});
    image(src, 1, 1, -290, 0);   // wholly left: x = 10
    EXPECT_EQ(nonzero(), 0u);
    image(src, 1, 1, 0, 400);    // wholly below: (10, 700)
    EXPECT_EQ(nonzero(), 0u);
    image(src, 1, 1, 140, -500);  // back inside, from the corner reached
    EXPECT_EQ(lit(), (std::vector<std::pair<unsigned, unsigned>>{{150, 200}}));
}

TEST_F(raster_image, code_zero_ignores_the_source_size) {
    const std::vector<uint8_t> src = bits_of(glyph);
    image_at(50, 50, src, 6, 2, 0, 0, 0);
    const std::string first = art(50, 50, 16, 6);
    start();
    image_at(50, 50, src, 6, 2, 700, 900, 0);
    EXPECT_EQ(art(50, 50, 16, 6), first);
    EXPECT_NE(first.find('#'), std::string::npos);
}

TEST_F(raster_image, xor_twice_restores_the_screen_and_clear_bits_are_transparent) {
    paint(0, 0, 240, 60);
    const std::vector<uint8_t> before = picture();
    const std::vector<uint8_t> src = bits_of(glyph);
    call("drv_set_xor_mode");
    image_at(101, 20, src, 13, 1, 12, 5, 7);
    const auto diff = changed(before, picture());
    EXPECT_EQ(diff.size(), 23u);   // the glyph's pixels, padding not turned
    for (const auto& [x, y] : diff) EXPECT_EQ(px(x, y), before[y * 1600 + x] ^ 15) << x << "," << y;
    image_at(101, 20, src, 13, 1, 12, 5, 7);
    EXPECT_TRUE(picture() == before);
}

TEST_F(raster_image, the_mirror_copy_alone_leaves_the_turn_region_as_it_was) {
    const uint16_t wb = work_seg();
    for (unsigned i = 0; i < 512; ++i) m().mem.raw_write8(pc::memory::linear(wb, i), 0xA5);
    const std::vector<uint8_t> src = bits_of(glyph);
    image_at(50, 50, src, 6, 2, 12, 5, 6);
    EXPECT_EQ(linear_bytes(pc::memory::linear(wb, 0), 512), std::vector<uint8_t>(512, 0xA5));
    // The host can read the copy: the source's rows, last first, padding kept.
    std::vector<uint8_t> want;
    for (int r = 5; r >= 0; --r) want.insert(want.end(), src.begin() + 2 * r, src.begin() + 2 * r + 2);
    EXPECT_EQ(linear_bytes(pc::memory::linear(wb, 8192), 12), want);

    // Code 4 mirrors into the second region and then turns into the first.
    image_at(50, 80, src, 6, 2, 12, 5, 4);
    EXPECT_EQ(linear_bytes(pc::memory::linear(wb, 8192), 12), want);
    EXPECT_NE(linear_bytes(pc::memory::linear(wb, 0), 512), std::vector<uint8_t>(512, 0xA5));
}

TEST_F(raster_image, big_sources_that_still_fit_their_region_are_built_whole) {
    // 256 x 256 (P above 65535, 8192 bytes built), and turns whose rows are
    // longer than 127 bytes.
    struct big_case {
        int X, Y, code;
    };
    const big_case cases[] = {{255, 255, 2}, {1199, 2, 2}, {3, 1100, 3}, {1199, 2, 5}};
    for (const big_case& c : cases) {
        start();
        const int src_row = (c.X >> 3) + 1;
        std::vector<uint8_t> src(size_t(src_row) * (c.Y + 1), 0);
        auto on = [](int i, int j) { return (i * 7 + j * 3) % 11 == 0 || j == 0; };
        for (int i = 0; i <= c.Y; ++i)
            for (int j = 0; j <= c.X; ++j)
                if (on(i, j)) src[size_t(i) * src_row + j / 8] |= static_cast<uint8_t>(0x80 >> (j % 8));
        const bool quarter = c.code == 3 || c.code == 5;
        const int rows = quarter ? c.X + 1 : c.Y + 1;
        const int row_bytes = quarter ? (c.Y >> 3) + 1 : src_row;
        image_at(0, 0, src, rows, row_bytes, c.X, c.Y, c.code);
        unsigned wrong = 0, count = 0;
        for (int i = 0; i <= c.Y; ++i) {
            for (int j = 0; j <= c.X; ++j) {
                int r, col;
                if (c.code == 2) r = c.Y - i, col = c.X - j;
                else if (c.code == 3) r = j, col = c.Y - i;
                else r = j, col = i;
                if (col >= 1600 || r >= 1280) continue;
                count += on(i, j);
                if ((px(col, r) != 0) != on(i, j) && ++wrong <= 3)
                    ADD_FAILURE() << "X " << c.X << " Y " << c.Y << " code " << c.code << ": source (" << i << "," << j
                                  << ") at (" << col << "," << r << ")";
            }
        }
        EXPECT_EQ(nonzero(), count) << "X " << c.X << " Y " << c.Y << " code " << c.code;
    }
}

TEST_F(raster_image, images_too_big_for_their_region_draw_nothing_and_spare_the_saved_area) {
    struct too_big {
        const char* what;
        int X, Y, code;
    };
    const too_big cases[] = {
        {"a 180-degree turn of 8320 bytes", 1023, 64, 2},
        {"a quarter turn of 8320 bytes", 64, 1023, 1},
        {"a mirror copy of 8320 bytes", 1023, 64, 6},
        {"a mirror copy of 8320 bytes, then a turn", 1023, 64, 5},
    };
    for (const too_big& c : cases) {
        start();
        paint(0, 0, 64, 32);
        call("drv_save_area", {0, 0, 63, 31});
        const uint16_t wb = work_seg();
        const std::vector<uint8_t> kept = linear_bytes(pc::memory::linear(wb, 8192), 32896 - 8192);
        const size_t src_bytes = size_t((c.X >> 3) + 1) * (c.Y + 1);
        const std::vector<uint8_t> src(src_bytes, 0xFF);
        const bool quarter = c.code == 1 || c.code == 5;
        const int rows = quarter ? c.X + 1 : c.Y + 1;
        const int row_bytes = quarter ? (c.Y >> 3) + 1 : (c.X >> 3) + 1;
        const std::vector<uint8_t> before = picture();
        image_at(100, 100, src, rows, row_bytes, c.X, c.Y, c.code);
        EXPECT_TRUE(picture() == before) << c.what;
        // Nothing at all past the first region.
        EXPECT_TRUE(linear_bytes(pc::memory::linear(wb, 8192), 32896 - 8192) == kept) << c.what;
        // The saved area itself is never reached.
        call("drv_clear_rect", {0, 0, 63, 31});
        call("drv_restore_area");
        for (unsigned y = 0; y < 32; ++y)
            for (unsigned x = 0; x < 64; ++x) ASSERT_EQ(px(x, y), pattern(x, y)) << c.what << " " << x << "," << y;
    }
}

TEST_F(raster_image, rows_longer_than_the_frame_buffer_row_are_cut_at_its_end) {
    // 300 bytes a row (2400 pixels) through a window wide enough to leave
    // them unclipped: each row fills bytes 0..255 of its own row and the
    // second row starts at image byte 300.
    call("drv_set_window", {0, 0, 4000, 1279});
    call("drv_set_color", {8});
    std::vector<uint8_t> src(600);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 37 + 11);
    image_at(0, 0, src, 2, 300);
    for (unsigned b = 0; b < 256; ++b) {
        ASSERT_EQ(board().plane_byte(0, 0, b), src[b]) << "row 0 byte " << b;
        ASSERT_EQ(board().plane_byte(0, 1, b), src[300 + b]) << "row 1 byte " << b;
        ASSERT_EQ(board().plane_byte(0, 2, b), 0) << "row 2 byte " << b;
    }
}

TEST_F(raster_image, an_empty_row_length_reads_and_draws_nothing) {
    const std::vector<uint8_t> src(1024, 0xFF);
    image_at(100, 100, src, 4, 0);
    EXPECT_EQ(nonzero(), 0u);
}

TEST_F(raster_image, an_offset_off_the_left_drops_the_pixels_there_without_wrapping) {
    // Offset -4: image column j lands on screen column j - 4.
    call("drv_set_offset", {-4, 10});
    const std::vector<uint8_t> src = {0xFF, 0x81, 0xC3, 0x3C};   // 2 bytes x 2 rows
    image_at(0, 0, src, 2, 2);
    EXPECT_EQ(art(0, 10, 16, 2), rows({"#####......#....", "..##..####......"}));
    for (unsigned p = 0; p < 4; ++p)
        for (unsigned r = 9; r <= 12; ++r)
            for (unsigned b = 200; b < 256; ++b) ASSERT_EQ(board().plane_byte(p, r, b), 0) << p << "," << r << "," << b;
    EXPECT_EQ(nonzero(), 12u);
}

class raster_image_without_session : public raster_image {
protected:
    void SetUp() override {
        reset();
        watch();
    }
};

TEST_F(raster_image_without_session, a_turn_needs_the_work_buffer) {
    const std::vector<uint8_t> src = bits_of(glyph);
    for (int stage = 0; stage < 2; ++stage) {
        reset();
        watch();
        if (stage == 1) {
            ASSERT_EQ(open(1), 0);
            call("drv_close");
        }
        call("drv_set_window", {0, 0, 1599, 1279});
        const std::vector<uint8_t> low = low_memory();
        const std::vector<uint8_t> pl = planes();
        const std::string text = board().text_screen();
        for (int code : {1, 2, 3, 4, 5, 6, 7}) image_at(100, 100, src, 13, 2, 12, 5, code);
        EXPECT_EQ(low_memory(), low) << "stage " << stage;
        EXPECT_TRUE(planes() == pl) << "stage " << stage;
        EXPECT_EQ(board().text_screen(), text) << "stage " << stage;
    }
}

// At a divisor above 1 the cuts are rounded up in image pixels and the
// corner is mapped rounding toward zero.
TEST_F(raster_image, cuts_at_divisor_two_start_where_the_rounding_puts_them) {
    // Window 100..3000 x 100..2000, offset (50, 60), divisor 2; a 2-byte,
    // 4-row image. The corner maps to ((x - 100) / 2 toward zero + 50,
    // (y - 100) / 2 toward zero + 60), the rows cut at the top are added to
    // that row, and the first drawn column is the corner's plus 8 per byte
    // dropped on the left.
    std::vector<uint8_t> src;
    for (int r = 0; r < 4; ++r) {
        src.push_back(static_cast<uint8_t>((0xC0 >> r) | 0x01));
        src.push_back(static_cast<uint8_t>(0x81 | (0x20 >> r)));
    }
    struct cut_case {
        const char* what;
        int x, y;
        int sx, sy;                 // screen pixel of image pixel (row0, col0)
        int col0, col1, row0, row1;  // image columns and rows drawn
    };
    const cut_case cases[] = {
        {"no cut, odd corner", 151, 151, 75, 85, 0, 15, 0, 3},
        {"3 units left: 2 pixels cut, the first byte goes", 97, 150, 57, 85, 8, 15, 0, 3},
        {"3 units above: 2 rows cut", 150, 97, 75, 61, 0, 15, 2, 3},
        {"4 units left and above", 96, 96, 56, 60, 8, 15, 2, 3},
        {"2 units past the bottom: 1 row cut", 150, 1995, 75, 1007, 0, 15, 0, 2},
        {"11 units past the right: the last byte goes", 2980, 150, 1490, 85, 0, 7, 0, 3},
    };
    for (const cut_case& c : cases) {
        start();
        call("drv_set_window", {100, 100, 3000, 2000});
        call("drv_set_offset", {50, 60});
        call("drv_set_scale", {2});
        call("drv_move_to", {c.x, c.y});
        call("drv_raster_image", {arg::bytes(src), 4, 2, 0, 0, 0, 0, 0});
        std::vector<std::pair<unsigned, unsigned>> want;
        for (int r = c.row0; r <= c.row1; ++r)
            for (int j = c.col0; j <= c.col1; ++j)
                if (src[r * 2 + j / 8] & (0x80 >> (j % 8)))
                    want.emplace_back(unsigned(c.sx + j - c.col0), unsigned(c.sy + r - c.row0));
        std::sort(want.begin(), want.end(), [](auto a, auto b) {
            return a.second != b.second ? a.second < b.second : a.first < b.first;
        });
        EXPECT_EQ(lit(), want) << c.what;
    }
}

} // namespace
} // namespace vuv::test
