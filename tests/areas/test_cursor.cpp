// The cursor: the arrow over its saved background, the cross-hair drawn by
// inversion, and the ways each is shown, moved, hidden and refused.
#include <string>
#include <vector>

#include "tests/areas/areas_test.h"

namespace vuv::test {
namespace {

// The arrow as it must look: X white (15), # black (0), . what was there.
const char* const arrow_rows[15] = {
    "X#......", "XX#.....", "XXX#....", "XXXX#...", "XXXXX#..", "XXXXXX#.", "XXXXXXX#", "XXXX####",
    "XX#XX#..", "X##XX#..", "#..#XX#.", "...#XX#.", "....#XX#", "....#XX#", "....####",
};

class cursor : public areas_test {
protected:
    // The picture `before` with the arrow's first `rows` rows at (x, y).
    static std::vector<uint8_t> with_arrow(std::vector<uint8_t> pic, unsigned x, unsigned y, unsigned rows,
                                           unsigned width = 1600) {
        for (unsigned r = 0; r < rows; ++r) {
            for (unsigned c = 0; c < 8; ++c) {
                const char k = arrow_rows[r][c];
                if (k == 'X') pic[size_t{y + r} * width + x + c] = 15;
                if (k == '#') pic[size_t{y + r} * width + x + c] = 0;
            }
        }
        return pic;
    }

    void show(int x, int y) { call("drv_cursor", {1, x, y}); }
    void hide() { call("drv_cursor", {0, 0, 0}); }

    void expect_same(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, const std::string& what,
                     unsigned width = 1600) {
        const auto diff = changed(got, want, width);
        EXPECT_TRUE(diff.empty()) << what << ": " << diff.size() << " pixels differ, first at ("
                                  << (diff.empty() ? 0 : diff[0].first) << ","
                                  << (diff.empty() ? 0 : diff[0].second) << ")";
    }
};

TEST_F(cursor, arrow_is_drawn_at_every_bit_offset_and_its_hiding_restores_the_screen) {
    // x mod 8 of 0 keeps the arrow in the span's first byte, 7 spreads it
    // over both; y = 58 puts rows 63 and 64 (a bank boundary) inside it.
    const unsigned xs[] = {96, 97, 99, 103};
    const unsigned ys[] = {20, 58};
    for (unsigned x : xs) {
        for (unsigned y : ys) {
            start();
            paint(80, 0, 48, 90);
            const std::vector<uint8_t> before = picture();
            call("drv_set_xor_mode");
            show(int(x), int(y));
            expect_same(picture(), with_arrow(before, x, y, 15), "shown at " + std::to_string(x) + "," + std::to_string(y));
            EXPECT_TRUE(mode_is_set()) << "after showing at " << x << "," << y;

            call("drv_set_xor_mode");
            hide();
            expect_same(picture(), before, "hidden from " + std::to_string(x) + "," + std::to_string(y));
            EXPECT_TRUE(mode_is_set()) << "after hiding at " << x << "," << y;
        }
    }
}

TEST_F(cursor, showing_again_moves_the_arrow_and_puts_back_the_first_place) {
    paint(0, 0, 200, 100);
    const std::vector<uint8_t> before = picture();
    show(50, 30);
    show(54, 36);   // overlapping the first arrow
    expect_same(picture(), with_arrow(before, 54, 36, 15), "after the move");
    show(150, 70);
    expect_same(picture(), with_arrow(before, 150, 70, 15), "after the second move");
    hide();
    hide();   // a second hide finds nothing shown
    expect_same(picture(), before, "hidden");
}

TEST_F(cursor, the_arrow_is_cut_to_the_screen_and_refused_where_it_cannot_stand) {
    struct edge_case {
        int x, y;
        unsigned rows;   // 0: not drawn
    };
    const edge_case cases[] = {
        {1592, 600, 15},   // max x - 7: its last column is the screen's
        {1593, 600, 0},    // max x - 6
        {1599, 600, 0},
        {10, 1264, 15},    // max y - 15
        {10, 1265, 14},
        {10, 1278, 1},     // max y - 1
        {10, 1279, 0},     // max y
        {1592, 1278, 1},
        {-1, 100, 0},      // left of the window
        {100, -1, 0},      // above it
        {0, 0, 15},
    };
    for (const edge_case& c : cases) {
        start();
        paint(0, 0, 16, 16);
        paint(1576, 580, 24, 20);
        paint(0, 1250, 16, 30);
        paint(1584, 1270, 16, 10);
        const std::vector<uint8_t> before = picture();
        show(c.x, c.y);
        const std::vector<uint8_t> want = c.rows == 0 ? before : with_arrow(before, c.x, c.y, c.rows);
        expect_same(picture(), want, "at " + std::to_string(c.x) + "," + std::to_string(c.y));
        hide();
        expect_same(picture(), before, "hidden from " + std::to_string(c.x) + "," + std::to_string(c.y));
    }
}

TEST_F(cursor, the_arrow_point_is_mapped_through_window_scale_and_offset) {
    start({}, 4);
    paint(0, 0, 300, 200);
    const std::vector<uint8_t> before = picture();
    call("drv_set_window", {-100, -40, 3099, 2519});
    call("drv_set_scale", {2});
    call("drv_set_offset", {7, 3});
    show(300, 160);   // (400 / 2 + 7, 200 / 2 + 3)
    expect_same(picture(), with_arrow(before, 207, 103, 15), "mapped");
    hide();
    expect_same(picture(), before, "hidden");
}

TEST_F(cursor, the_span_byte_beyond_the_right_edge_is_left_as_it_lies) {
    // On the 1600-pixel screen the arrow at 1592 lies in byte 199; byte 200
    // of each row is frame-buffer memory the board never shows.
    for (unsigned p = 0; p < 4; ++p)
        for (unsigned r = 0; r < 15; ++r) board().set_bank_byte(0x20 * p + 9, (40 + r) * 256 + 200, 0x5A);
    show(1592, 9 * 64 + 40);
    hide();
    for (unsigned p = 0; p < 4; ++p)
        for (unsigned r = 0; r < 15; ++r)
            EXPECT_EQ(board().plane_byte(p, 9 * 64 + 40 + r, 200), 0x5A) << "plane " << p << " row " << r;
}

TEST_F(cursor, at_the_end_of_a_full_256_byte_row_the_next_row_is_not_part_of_the_span) {
    // A 2048-pixel board: the arrow at 2040 sits in byte 255, and the byte
    // after it is byte 0 of the next row. The host draws there while the
    // arrow is up; hiding the arrow must not take that drawing away.
    pc::machine_config cfg;
    cfg.device.width = 2048;
    start(cfg);
    call("drv_set_window", {0, 0, 2047, 1279});
    show(2040, 100);
    std::vector<uint8_t> want(8 * 15, 0);
    for (unsigned r = 0; r < 15; ++r)
        for (unsigned c = 0; c < 8; ++c) want[r * 8 + c] = arrow_rows[r][c] == 'X' ? 15 : 0;
    std::vector<uint8_t> got;
    for (unsigned r = 0; r < 15; ++r)
        for (unsigned c = 0; c < 8; ++c) got.push_back(board().pixel(2040 + c, 100 + r));
    EXPECT_EQ(got, want);

    call("drv_fill_rect", {0, 101, 7, 115});
    hide();
    for (unsigned r = 101; r <= 115; ++r)
        for (unsigned c = 0; c < 8; ++c) ASSERT_EQ(board().pixel(c, r), 15) << c << "," << r;
    for (unsigned r = 100; r < 115; ++r)
        for (unsigned c = 2040; c < 2048; ++c) ASSERT_EQ(board().pixel(c, r), 0) << c << "," << r;
}

TEST_F(cursor, hiding_an_arrow_never_drawn_changes_nothing) {
    paint(0, 0, 64, 64);
    const std::vector<uint8_t> before = picture();
    call("drv_set_xor_mode");
    hide();
    call("drv_set_cursor_style", {0, 10});
    expect_same(picture(), before, "after hiding");
    EXPECT_FALSE(mode_is_set());
}

TEST_F(cursor, crosshair_inverts_two_bars_around_a_kept_centre_and_hiding_restores) {
    paint(250, 150, 100, 100);
    const std::vector<uint8_t> before = picture();
    call("drv_set_cursor_style", {1, 10});
    call("drv_set_xor_mode");
    show(300, 200);

    std::vector<uint8_t> want = before;
    unsigned inverted = 0;
    for (int k = -10; k <= 10; ++k) {
        if (k == 0) continue;
        want[size_t(200 + k) * 1600 + 300] ^= 15;
        want[size_t(200) * 1600 + 300 + k] ^= 15;
        inverted += 2;
    }
    EXPECT_EQ(inverted, 40u);
    expect_same(picture(), want, "cross-hair shown");
    EXPECT_TRUE(mode_is_set());

    show(320, 210);   // moves: the first is inverted away
    hide();
    expect_same(picture(), before, "cross-hair hidden");
}

TEST_F(cursor, a_new_style_erases_the_crosshair_with_the_old_arm) {
    paint(250, 150, 100, 100);
    const std::vector<uint8_t> before = picture();
    call("drv_set_cursor_style", {1, 10});
    show(300, 200);
    call("drv_set_cursor_style", {1, 5});
    expect_same(picture(), before, "after the style change");

    show(300, 200);   // the new arm: bars of 11 pixels
    const auto diff = changed(before, picture());
    EXPECT_EQ(diff.size(), 20u);
    for (const auto& [x, y] : diff) {
        EXPECT_TRUE((x == 300 && y >= 195 && y <= 205) || (y == 200 && x >= 295 && x <= 305)) << x << "," << y;
    }
    // Back to the arrow: the cross-hair goes first.
    call("drv_set_cursor_style", {0, 5});
    expect_same(picture(), before, "after switching to the arrow");
    show(300, 200);
    expect_same(picture(), with_arrow(before, 300, 200, 15), "the arrow");
}

class cursor_without_session : public cursor {
protected:
    void SetUp() override {
        reset();
        watch();
    }
};

TEST_F(cursor_without_session, no_save_area_means_no_arrow_and_nothing_written) {
    // Before any session, after drv_alloc alone (the save segments are not
    // set), and after a session has closed (its buffer belongs to DOS).
    for (int stage = 0; stage < 3; ++stage) {
        reset();
        watch();
        if (stage == 1) call("drv_alloc", {1});
        if (stage == 2) {
            ASSERT_EQ(open(1), 0);
            call("drv_close");
        }
        call("drv_set_window", {0, 0, 1599, 1279});
        const std::vector<uint8_t> low = low_memory();
        const std::string text = board().text_screen();
        const std::vector<uint8_t> pl = planes();
        show(100, 100);
        hide();
        EXPECT_EQ(low_memory(), low) << "stage " << stage;
        EXPECT_EQ(board().text_screen(), text) << "stage " << stage;
        EXPECT_TRUE(planes() == pl) << "stage " << stage;
    }
}

TEST_F(cursor_without_session, an_arrow_left_shown_at_close_is_not_restored_from_freed_memory) {
    ASSERT_EQ(open(1), 0);
    call("drv_set_window", {0, 0, 1599, 1279});
    show(100, 100);
    call("drv_close");
    const std::vector<uint8_t> pl = planes();
    const std::vector<uint8_t> low = low_memory();
    hide();
    EXPECT_TRUE(planes() == pl);
    EXPECT_EQ(low_memory(), low);
    EXPECT_TRUE(runtime().guard().findings.empty());
}

// Only the low byte of the `show` and `style` words counts: a host that
// leaves rubbish in the high byte still hides with 0 and still gets the
// arrow with style 0.
TEST_F(cursor, high_bytes_of_show_and_style_are_ignored) {
    paint(250, 150, 100, 100);
    const std::vector<uint8_t> before = picture();

    // show 0x0100 is "hide": the arrow drawn first comes off, none is drawn.
    call("drv_cursor", {1, 300, 200});
    EXPECT_NE(picture(), before);
    call("drv_cursor", {0x0100, 260, 160});
    EXPECT_EQ(picture(), before);

    // style 0x0100 is the arrow: a show draws the arrow's white tip at the
    // hot spot (a cross-hair would leave the centre as it was).
    call("drv_set_cursor_style", {0x0100, 10});
    call("drv_cursor", {0x0001, 300, 200});
    EXPECT_EQ(px(300, 200), 15);
    EXPECT_EQ(px(301, 200), 0);   // the outline beside it
    EXPECT_EQ(px(300, 195), before[195 * 1600 + 300]);   // no vertical bar above

    // style 0x0201 is a cross-hair, and show 0xFF00 hides it exactly.
    call("drv_set_cursor_style", {0x0201, 10});
    EXPECT_EQ(picture(), before);
    call("drv_cursor", {0x0101, 300, 200});
    EXPECT_EQ(px(300, 195), before[195 * 1600 + 300] ^ 15);
    EXPECT_EQ(px(300, 200), before[200 * 1600 + 300]);
    call("drv_cursor", {0xFF00, 0, 0});
    EXPECT_EQ(picture(), before);
}

// What the arrow costs the board: each pass walks its rows plane by plane,
// selecting a plane's bank once and again only where the rows cross into
// the next 64-row bank, and moves two bytes per row and plane.
TEST_F(cursor, the_arrow_walks_each_plane_once_per_pass) {
    // Showing is three passes (save, clear, set) over 15 rows of 2 bytes in
    // four planes; hiding is one pass that only writes.
    struct arrow_case {
        const char* what;
        int x, y;
        unsigned banks_per_plane;   // 2 when the rows reach into the next bank
    };
    const arrow_case cases[] = {
        {"inside one bank", 100, 20, 1},
        {"rows 58..72 cross into bank 1", 101, 58, 2},
        {"rows 127..141 cross into bank 2", 107, 127, 2},
    };
    for (const arrow_case& c : cases) {
        start();
        paint(80, 0, 48, 160);
        const unsigned b = c.banks_per_plane, bytes = 15 * 2 * 4;
        EXPECT_EQ(measure("drv_cursor", {1, c.x, c.y}), (cost{3 * 4 * b, 3 * bytes, 2 * bytes})) << c.what;
        EXPECT_EQ(measure("drv_cursor", {0, 0, 0}), (cost{4 * b, 0, bytes})) << c.what;
    }
}

} // namespace
} // namespace vuv::test
