// Screen area save and restore: whole bytes of every plane put aside in the
// work buffer and put back once, cut to 4096 bytes a plane and to the frame
// buffer, and nothing at all without a session.
#include <algorithm>
#include <string>
#include <vector>

#include "pc/memory.h"
#include "tests/areas/areas_test.h"

namespace vuv::test {
namespace {

class screen_area : public areas_test {
protected:
    void save(int x1, int y1, int x2, int y2) { call("drv_save_area", {x1, y1, x2, y2}); }
    void restore() { call("drv_restore_area"); }

    // After clearing (x0..x1, y0..y1): pixels inside (rx0..rx1, ry0..ry1)
    // must be back as in `before`, the rest of the cleared area still 0,
    // everything else untouched.
    void expect_restored(const std::vector<uint8_t>& before, unsigned x0, unsigned y0, unsigned x1, unsigned y1,
                         unsigned rx0, unsigned ry0, unsigned rx1, unsigned ry1, const std::string& what) {
        const std::vector<uint8_t> now = picture();
        unsigned wrong = 0;
        for (unsigned y = 0; y < 1280; ++y) {
            for (unsigned x = 0; x < 1600; ++x) {
                const size_t i = size_t{y} * 1600 + x;
                const bool cleared = x >= x0 && x <= x1 && y >= y0 && y <= y1;
                const bool back = x >= rx0 && x <= rx1 && y >= ry0 && y <= ry1;
                const uint8_t want = back || !cleared ? before[i] : 0;
                if (now[i] != want && ++wrong <= 5)
                    ADD_FAILURE() << what << ": (" << x << "," << y << ") is " << int(now[i]) << ", want " << int(want);
            }
        }
    }
};

TEST_F(screen_area, saved_columns_are_whole_bytes_and_big_areas_keep_their_top_rows) {
    struct area_case {
        const char* what;
        int x1, y1, x2, y2;
        unsigned rx0, ry0, rx1, ry1;   // what comes back
    };
    const area_case cases[] = {
        {"x 3..10 is two bytes, columns 0..15", 3, 10, 10, 20, 0, 10, 15, 20},
        {"x 17..16 is byte 2", 17, 30, 16, 31, 16, 30, 23, 31},
        {"64 bytes x 64 rows, whole", 0, 100, 511, 163, 0, 100, 511, 163},
        {"64 bytes x 65 rows, cut to 64", 0, 100, 511, 164, 0, 100, 511, 163},
        {"rows 60..70 over a bank boundary", 13, 60, 100, 70, 8, 60, 103, 70},
        {"the whole screen: its top 20 rows", 0, 0, 1599, 1279, 0, 0, 1599, 19},
    };
    for (const area_case& c : cases) {
        start();
        paint(0, 0, 1600, 1280);
        const std::vector<uint8_t> before = picture();
        save(c.x1, c.y1, c.x2, c.y2);
        const unsigned cx0 = 0, cy0 = c.y1 > 2 ? c.y1 - 2 : 0;
        const unsigned cx1 = std::min(1599u, c.rx1 + 40), cy1 = std::min(1279, c.y2 + 2);
        call("drv_clear_rect", {int(cx0), int(cy0), int(cx1), int(cy1)});
        restore();
        expect_restored(before, cx0, cy0, cx1, cy1, c.rx0, c.ry0, c.rx1, c.ry1, c.what);
        // Once only: a second restore puts nothing back.
        call("drv_clear_rect", {int(cx0), int(cy0), int(cx1), int(cy1)});
        restore();
        expect_restored(before, cx0, cy0, cx1, cy1, 1, 1, 0, 0, std::string(c.what) + ", second restore");
    }
}

TEST_F(screen_area, the_region_holds_each_plane_row_by_row) {
    paint(0, 0, 64, 16);
    save(8, 5, 23, 6);   // two bytes a row, two rows
    const uint32_t region = pc::memory::linear(work_seg(), 16384);
    const std::vector<uint8_t> got = linear_bytes(region, 4 * 2 * 2);
    std::vector<uint8_t> want;
    for (unsigned p = 0; p < 4; ++p)
        for (unsigned r = 5; r <= 6; ++r)
            for (unsigned b = 1; b <= 2; ++b) want.push_back(board().plane_byte(p, r, b));
    EXPECT_EQ(got, want);
}

TEST_F(screen_area, xor_drawing_over_a_saved_area_comes_off_exactly) {
    paint(0, 40, 400, 60);
    const std::vector<uint8_t> before = planes();
    save(5, 50, 333, 90);
    call("drv_set_xor_mode");
    call("drv_set_color", {9});
    call("drv_fill_rect", {0, 45, 399, 95});
    call("drv_set_xor_mode");
    call("drv_invert_rect", {100, 60, 200, 80});
    call("drv_set_xor_mode");
    restore();
    const std::vector<uint8_t> after = planes();
    // Inside the saved bytes (columns 0..335, rows 50..90) every plane is
    // back; outside them the XOR fill stays.
    for (unsigned p = 0; p < 4; ++p) {
        for (unsigned y = 45; y <= 95; ++y) {
            for (unsigned b = 0; b < 50; ++b) {
                const size_t i = size_t{0x20 * p + y / 64} * 16384 + (y % 64) * 256 + b;
                const bool saved = y >= 50 && y <= 90 && b <= 41;
                if (saved) {
                    ASSERT_EQ(after[i], before[i]) << "plane " << p << " row " << y << " byte " << b;
                } else if (p == 0 || p == 3) {
                    ASSERT_NE(after[i], before[i]) << "plane " << p << " row " << y << " byte " << b;
                }
            }
        }
    }
    call("drv_set_color", {15});
    EXPECT_TRUE(mode_is_set());
}

TEST_F(screen_area, a_restore_with_nothing_waiting_changes_nothing) {
    paint(0, 0, 100, 100);
    const std::vector<uint8_t> before = picture();
    call("drv_set_xor_mode");
    restore();
    EXPECT_TRUE(picture() == before);
    EXPECT_FALSE(mode_is_set());
}

TEST_F(screen_area, reversed_corners_keep_nothing_and_drop_what_was_waiting) {
    struct bad_case {
        const char* what;
        int x1, y1, x2, y2;
    };
    const bad_case cases[] = {
        {"x2 left of x1's byte", 17, 10, 15, 20},
        {"x2 far left", 800, 10, -800, 20},
        {"y2 above y1", 0, 20, 100, 19},
        {"y2 far above", 0, 1000, 100, -1000},
        {"both", 900, 900, 10, 10},
    };
    for (const bad_case& c : cases) {
        start();
        paint(0, 0, 200, 40);
        const uint32_t wb = pc::memory::linear(work_seg(), 0);
        const std::vector<uint8_t> work = linear_bytes(wb, 32896 + 64);
        save(0, 0, 199, 39);   // a good save, then the bad one replaces it
        save(c.x1, c.y1, c.x2, c.y2);
        call("drv_clear_rect", {0, 0, 199, 39});
        call("drv_set_xor_mode");
        restore();
        EXPECT_EQ(nonzero(), 0u) << c.what;
        EXPECT_FALSE(mode_is_set()) << c.what;
        // Nothing but the area region (which the good save filled) moved
        // in or after the work buffer.
        std::vector<uint8_t> now = linear_bytes(wb, 32896 + 64);
        for (size_t i = 16384; i < 32768; ++i) now[i] = work[i];
        EXPECT_TRUE(now == work) << c.what;
    }
}

TEST_F(screen_area, areas_past_the_frame_buffer_stop_at_its_rows_and_banks) {
    // An area from byte 255 to far beyond: only byte 255 is kept, so the
    // restore does not run onto the next row, where the host drew since.
    for (unsigned p = 0; p < 4; ++p)
        for (unsigned r = 10; r <= 12; ++r) board().set_bank_byte(0x20 * p, r * 256 + 255, 0xC3);
    save(2040, 10, 2200, 12);
    for (unsigned p = 0; p < 4; ++p)
        for (unsigned r = 10; r <= 12; ++r) board().set_bank_byte(0x20 * p, r * 256 + 255, 0);
    call("drv_fill_rect", {0, 10, 159, 13});
    restore();
    for (unsigned p = 0; p < 4; ++p) {
        for (unsigned r = 10; r <= 12; ++r) {
            EXPECT_EQ(board().plane_byte(p, r, 255), 0xC3) << p << "," << r;
            for (unsigned b = 0; b < 20; ++b) ASSERT_EQ(board().plane_byte(p, r + 1, b), 0xFF) << p << "," << r;
        }
    }

    // Rows from 2040 to beyond: only up to row 2047, the plane's last; the
    // next plane's first rows are not part of it.
    save(0, 2040, 15, 2100);
    call("drv_fill_rect", {0, 0, 15, 60});
    restore();
    for (unsigned p = 0; p < 4; ++p)
        for (unsigned r = 0; r <= 60; ++r) ASSERT_EQ(board().plane_byte(p, r, 0), 0xFF) << p << "," << r;
}

class screen_area_without_session : public screen_area {
protected:
    void SetUp() override {
        reset();
        watch();
    }
};

TEST_F(screen_area_without_session, nothing_is_saved_or_written_without_the_region) {
    // Before any session, after drv_alloc alone, and after drv_close.
    for (int stage = 0; stage < 3; ++stage) {
        reset();
        watch();
        if (stage == 1) call("drv_alloc", {1});
        if (stage == 2) {
            ASSERT_EQ(open(1), 0);
            call("drv_close");
        }
        const std::vector<uint8_t> low = low_memory();
        const std::string text = board().text_screen();
        const std::vector<uint8_t> pl = planes();
        save(0, 0, 100, 20);
        restore();
        EXPECT_EQ(low_memory(), low) << "stage " << stage;
        EXPECT_EQ(board().text_screen(), text) << "stage " << stage;
        EXPECT_TRUE(planes() == pl) << "stage " << stage;
    }
}

TEST_F(screen_area_without_session, an_area_waiting_at_close_is_not_put_back_from_freed_memory) {
    ASSERT_EQ(open(1), 0);
    save(0, 0, 100, 20);
    call("drv_close");
    const std::vector<uint8_t> pl = planes();
    restore();
    EXPECT_TRUE(planes() == pl);
}

// What the area costs the board: each way walks the rows plane by plane,
// a bank selection per plane and per 64-row crossing, the area's bytes
// per row and plane and nothing more.
TEST_F(screen_area, the_screen_area_walks_each_plane_once_each_way) {
    struct area_case {
        const char* what;
        int x1, y1, x2, y2;
        unsigned rows, bytes_per_row, banks_per_plane;
    };
    const area_case cases[] = {
        {"rows 10..20, 3 bytes", 13, 10, 30, 20, 11, 3, 1},
        {"rows 60..70 cross into bank 1", 0, 60, 63, 70, 11, 8, 2},
        {"rows 50..200 cross into banks 1, 2 and 3", 8, 50, 15, 200, 151, 1, 4},
    };
    for (const area_case& c : cases) {
        start();
        paint(0, 0, 80, 210);
        const unsigned b = c.banks_per_plane, bytes = c.rows * c.bytes_per_row * 4;
        EXPECT_EQ(measure("drv_save_area", {c.x1, c.y1, c.x2, c.y2}), (cost{4 * b, bytes, 0})) << c.what;
        EXPECT_EQ(measure("drv_restore_area", {}), (cost{4 * b, 0, bytes})) << c.what;
        // Nothing waits any more: a second restore costs nothing.
        EXPECT_EQ(measure("drv_restore_area", {}), (cost{0, 0, 0})) << c.what;
    }
}

} // namespace
} // namespace vuv::test
