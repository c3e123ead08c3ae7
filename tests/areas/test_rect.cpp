// Rectangle clear, fill and invert: the spans they cover, the planes and
// modes they honour, what they leave behind, and what they cost.
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/areas/areas_test.h"

namespace vuv::test {
namespace {

using host::arg;

// Pairs a driver slot with a per-pixel rule. Because the new value is a function of the old one
// alone, clear, invert and fill can share one checker, which looks up the old value in a snapshot.
struct op_model {
    const char* slot;
    std::function<uint8_t(uint8_t)> inside;   // new value of a pixel inside
};

// Fill in colour 9 (planes 0 and 3) under mode 0: the colour's bits are
// ORed into what is there.
const op_model ops[] = {
    {"drv_clear_rect", [](uint8_t) { return uint8_t{0}; }},
    {"drv_invert_rect", [](uint8_t v) { return static_cast<uint8_t>(v ^ 15); }},
    {"drv_fill_rect", [](uint8_t v) { return static_cast<uint8_t>(v | 9); }},
};

class rect : public areas_test {
protected:
    // Applies op to the world rectangle and checks every visible pixel:
    // inside the expected pixel rectangle the model's value, outside the
    // old one. want_x2 < want_x1 means nothing may change.
    void check(const op_model& op, int x1, int y1, int x2, int y2, int want_x1, int want_y1, int want_x2,
               int want_y2, const std::string& what) {
        // The colour is chosen again on each check because a preceding clear or invert can leave
        // the plane mask wider than colour 9, and the fill's model, v | 9, needs that mask. It
        // comes before the snapshot so that the two pictures differ only by op.
        call("drv_set_color", {9});
        const std::vector<uint8_t> before = picture();
        call(op.slot, {x1, y1, x2, y2});
        const std::vector<uint8_t> after = picture();
        unsigned wrong = 0;
        for (unsigned y = 0; y < 1280; ++y) {
            for (unsigned x = 0; x < 1600; ++x) {
                const size_t i = size_t{y} * 1600 + x;
                // The casts keep the comparison signed. The "nothing" marker 1, 0, 0, 0 asks for x
                // >= 1 and x <= 0, which no pixel meets, so the whole screen must then keep its
                // old values.
                const bool in = int(x) >= want_x1 && int(x) <= want_x2 && int(y) >= want_y1 && int(y) <= want_y2;
                const uint8_t want = in ? op.inside(before[i]) : before[i];
                // The count goes up only on a mismatch, and reporting stops after five, since a
                // wrong span could otherwise print up to 1600 * 1280 messages. One report is
                // enough to fail the test.
                if (after[i] != want && ++wrong <= 5) {
                    ADD_FAILURE() << op.slot << " " << what << ": pixel (" << x << "," << y << ") is "
                                  << int(after[i]) << ", want " << int(want);
                }
            }
        }
    }
};

TEST_F(rect, spans_cover_exactly_their_pixels_in_every_operation) {
    struct span_case {
        const char* what;
        int x1, y1, x2, y2;
    };
    // The spans are picked by where their ends fall in bytes of 8 and groups of 16 pixels. For
    // example 16..32 fills group 1 and takes just one pixel of group 2, and rows 60..67 take the
    // last four rows of one 64-row bank and the first four of the next.
    const span_case cases[] = {
        {"pixels 3 to 5, inside one byte", 3, 10, 5, 10},
        {"one whole byte", 8, 10, 15, 10},
        {"from a byte boundary over two bytes", 8, 10, 23, 12},
        {"ending on the first pixel of a byte", 8, 10, 16, 10},
        {"unaligned, ending on a first pixel", 5, 14, 16, 15},
        {"inside one 16-pixel group", 2, 10, 13, 10},
        {"17 pixels from a group boundary", 16, 20, 32, 20},
        {"17 pixels, unaligned", 19, 22, 35, 22},
        {"middle words and middle bytes", 5, 20, 100, 24},
        {"rows 63 to 64, across a bank", 30, 60, 70, 67},
        {"rows 127 to 129, across a bank", 200, 126, 231, 129},
        {"one pixel", 40, 40, 40, 40},
        {"one column", 41, 30, 41, 36},
        {"the screen's last columns and row", 1590, 1277, 1599, 1279},
    };
    for (const op_model& op : ops) {
        for (const span_case& c : cases) {
            start();
            // Clearing blank pixels shows nothing, so the painted patches must lie under all the
            // spans. This one reaches x 259 and y 139, and the second covers the bottom right
            // corner for the last case; a new case outside both would weaken the clear's check.
            paint(0, 0, 260, 140);
            paint(1560, 1260, 40, 20);
            check(op, c.x1, c.y1, c.x2, c.y2, c.x1, c.y1, c.x2, c.y2, c.what);
        }
    }
}

TEST_F(rect, the_clip_window_cuts_at_its_edges_and_reversed_corners_draw_nothing) {
    // Window 100..199 in both axes, offset so that world units are pixels.
    struct clip_case {
        const char* what;
        int x1, y1, x2, y2;
        int wx1, wy1, wx2, wy2;   // wx2 < wx1: nothing
    };
    // The "wholly" cases stop one pixel short of the window (x2 = 99) or begin one past it (x1 =
    // 200), which catches an edge test that is off by one. The reversed cases lie inside the
    // window, so only the order of their corners can reject them.
    const clip_case cases[] = {
        {"inside", 120, 130, 150, 140, 120, 130, 150, 140},
        {"over the left edge", 90, 120, 110, 125, 100, 120, 110, 125},
        {"over the right edge", 190, 120, 230, 125, 190, 120, 199, 125},
        {"over the top edge", 120, 80, 130, 100, 120, 100, 130, 100},
        {"over the bottom edge", 120, 195, 130, 260, 120, 195, 130, 199},
        {"over the whole window", 0, 0, 400, 400, 100, 100, 199, 199},
        {"wholly left", 50, 120, 99, 130, 1, 0, 0, 0},
        {"wholly right", 200, 120, 250, 130, 1, 0, 0, 0},
        {"wholly above", 120, 50, 130, 99, 1, 0, 0, 0},
        {"wholly below", 120, 200, 130, 250, 1, 0, 0, 0},
        {"x reversed", 150, 120, 140, 130, 1, 0, 0, 0},
        {"y reversed", 120, 130, 140, 120, 1, 0, 0, 0},
    };
    for (const op_model& op : ops) {
        for (const clip_case& c : cases) {
            start();
            call("drv_set_window", {100, 100, 199, 199});
            call("drv_set_offset", {100, 100});
            // The paint covers 60..259, a margin of 40 pixels or more around the window, so that a
            // clear running over an edge would wipe painted pixels and be noticed.
            paint(60, 60, 200, 200);
            check(op, c.x1, c.y1, c.x2, c.y2, c.wx1, c.wy1, c.wx2, c.wy2, c.what);
        }
    }
}

TEST_F(rect, a_scale_divisor_maps_the_corners_through_the_table) {
    // At divisor 4 world 40..87 is pixels 10..21; world 40..43 is one column.
    for (const op_model& op : ops) {
        start();
        // The window is in world units: 1600 * 4 - 1 = 6399 and 1280 * 4 - 1 = 5119, the full
        // screen at divisor 4.
        call("drv_set_window", {0, 0, 6399, 5119});
        call("drv_set_scale", {4});
        paint(0, 0, 64, 64);
        // Both corners are divided and rounded down: x 40 / 4 = 10 and 87 / 4 = 21, y 8 / 4 = 2
        // and 19 / 4 = 4. The second check needs no new start because it takes its own snapshot.
        check(op, 40, 8, 87, 19, 10, 2, 21, 4, "divisor 4");
        check(op, 40, 40, 43, 59, 10, 10, 10, 14, "divisor 4, one column");
    }
}

TEST_F(rect, fill_honours_the_colour_planes_and_the_drawing_mode) {
    struct mode_case {
        const char* mode_slot;
        int colour;
        std::function<uint8_t(uint8_t)> inside;
    };
    // The planes a colour reaches are not simply its bits: colours 3 and 6 are both expected to
    // touch plane 3 alone. An old value of 5 filled in colour 3 becomes 5 | 8 = 13, not 7. Under
    // drv_set_xor_all the colour does not count, and 5 becomes 5 ^ 15 = 10.
    const mode_case cases[] = {
        {"drv_set_normal_mode", 15, [](uint8_t) { return uint8_t{15}; }},
        {"drv_set_normal_mode", 9, [](uint8_t v) { return static_cast<uint8_t>(v | 9); }},
        {"drv_set_normal_mode", 3, [](uint8_t v) { return static_cast<uint8_t>(v | 8); }},
        {"drv_set_normal_mode", 12, [](uint8_t v) { return static_cast<uint8_t>(v | 12); }},
        {"drv_set_normal_mode", 0, [](uint8_t v) { return v; }},
        {"drv_set_xor_mode", 9, [](uint8_t v) { return static_cast<uint8_t>(v ^ 9); }},
        {"drv_set_xor_mode", 6, [](uint8_t v) { return static_cast<uint8_t>(v ^ 8); }},
        {"drv_set_xor_all", 6, [](uint8_t v) { return static_cast<uint8_t>(v ^ 15); }},
    };
    for (const mode_case& c : cases) {
        start();
        paint(0, 0, 64, 16);
        call(c.mode_slot);
        // Choosing the colour after the mode matters for drv_set_xor_all: its case also shows that
        // a later colour does not narrow the planes again.
        call("drv_set_color", {c.colour});
        const std::vector<uint8_t> before = picture();
        call("drv_fill_rect", {3, 2, 44, 9});
        for (unsigned y = 0; y < 16; ++y) {
            for (unsigned x = 0; x < 64; ++x) {
                const uint8_t old = before[y * 1600 + x];
                const bool in = x >= 3 && x <= 44 && y >= 2 && y <= 9;
                ASSERT_EQ(px(x, y), in ? c.inside(old) : old)
                    << c.mode_slot << " colour " << c.colour << " at (" << x << "," << y << ")";
            }
        }
    }
}

TEST_F(rect, colour_nine_after_a_clear_sets_planes_zero_and_three_only) {
    paint(0, 0, 64, 8);
    // The clear gives the planes a known zero, so that the fills below must leave exactly 0xFF or
    // 0 in a byte, whatever the paint had put there.
    call("drv_clear_rect", {0, 0, 63, 7});
    call("drv_set_color", {15});
    call("drv_fill_rect", {0, 0, 31, 3});
    call("drv_set_color", {9});
    call("drv_fill_rect", {32, 0, 63, 3});
    for (unsigned y = 0; y < 8; ++y) {
        for (unsigned bx = 0; bx < 8; ++bx) {
            const bool white = y < 4 && bx < 4, nine = y < 4 && bx >= 4;
            // Plane p is bank 0x20 * p: plane 0 at bank 0, plane 3 at 0x60.
            EXPECT_EQ(board().bank_byte(0x00, y * 256 + bx), (white || nine) ? 0xFF : 0) << y << "," << bx;
            // A row takes 256 bytes, more than the 200 that are visible. Row 2, byte 5 is offset
            // 517 and belongs to the colour 9 half, so it is 0 here and in bank 0x40 but 0xFF in
            // banks 0 and 0x60.
            EXPECT_EQ(board().bank_byte(0x20, y * 256 + bx), white ? 0xFF : 0) << y << "," << bx;
            EXPECT_EQ(board().bank_byte(0x40, y * 256 + bx), white ? 0xFF : 0) << y << "," << bx;
            EXPECT_EQ(board().bank_byte(0x60, y * 256 + bx), (white || nine) ? 0xFF : 0) << y << "," << bx;
        }
    }
}

TEST_F(rect, what_each_operation_leaves_of_the_mode_and_the_plane_mask) {
    // The host has chosen colour 9 in XOR mode; then one rectangle call. A
    // probe fill on blank pixels shows the plane mask (first value) and the
    // mode (second fill: set keeps, XOR takes away).
    struct after_case {
        const char* what;
        const char* slot;
        std::vector<int> rect;
        uint8_t first, second;
    };
    // Reading the pairs: 15, 15 means all planes and set mode; 9, 9 means the colour's planes but
    // set mode; 9, 0 means that colour and XOR both survived. A clear within one column leaves the
    // mask at all planes, unlike a wider one, and a rejected call leaves mask and mode alone.
    const after_case cases[] = {
        {"invert", "drv_invert_rect", {10, 10, 20, 12}, 15, 15},
        {"invert of one column", "drv_invert_rect", {10, 10, 10, 12}, 15, 15},
        {"clear", "drv_clear_rect", {10, 10, 20, 12}, 9, 9},
        {"clear of one column", "drv_clear_rect", {10, 10, 10, 12}, 15, 15},
        {"fill", "drv_fill_rect", {10, 10, 20, 12}, 9, 0},
        {"rejected invert", "drv_invert_rect", {20, 10, 10, 12}, 9, 0},
        {"rejected clear", "drv_clear_rect", {10, 2000, 20, 2100}, 9, 0},
    };
    for (const after_case& c : cases) {
        start();
        call("drv_set_color", {9});
        call("drv_set_xor_mode");
        call(c.slot, {c.rect[0], c.rect[1], c.rect[2], c.rect[3]});
        // The probe lies away from the rectangles above, so it starts from 0. Repeating it tells
        // the modes apart: 9 | 9 stays 9, while 9 ^ 9 gives 0. This relies on a fill changing
        // neither mask nor mode, which the "fill" case covers.
        call("drv_fill_rect", {500, 500, 501, 500});
        EXPECT_EQ(px(500, 500), c.first) << c.what;
        call("drv_fill_rect", {500, 500, 501, 500});
        EXPECT_EQ(px(500, 500), c.second) << c.what;
    }
}

TEST_F(rect, invert_twice_restores_the_screen_and_the_xor_mode_is_gone) {
    paint(0, 0, 300, 100);
    const std::vector<uint8_t> before = picture();
    // XOR is switched on first so that the last check has something to prove: the inverts must
    // have put set mode back.
    call("drv_set_xor_mode");
    call("drv_invert_rect", {7, 3, 250, 90});
    // Without this check an invert that did nothing would pass the comparison after the second
    // call.
    EXPECT_NE(picture(), before);
    call("drv_invert_rect", {7, 3, 250, 90});
    EXPECT_EQ(picture(), before);
    EXPECT_TRUE(mode_is_set());
}

TEST_F(rect, clear_selects_one_bank_per_plane_and_per_bank_crossing) {
    struct cost_case {
        int y1, y2;
        unsigned banks_per_plane;
    };
    // A bank holds 64 rows, so the count is y2 / 64 - y1 / 64 + 1. Rows 60..130 touch banks 0, 1
    // and 2, which makes 4 * 3 = 12 selections over the planes.
    const cost_case cases[] = {
        {10, 20, 1}, {0, 63, 1}, {60, 70, 2}, {64, 127, 1}, {60, 130, 3}, {0, 1279, 20},
    };
    for (const cost_case& c : cases) {
        board().reset_counters();
        call("drv_clear_rect", {5, c.y1, 700, c.y2});
        EXPECT_EQ(board().counters().bank_selects, 4u * c.banks_per_plane) << c.y1 << ".." << c.y2;
    }
    // The invert walks rows outside and planes inside: four per row.
    board().reset_counters();
    // Rows 60..70 are 11 rows, so the invert costs 44 selections where the clear of the same rows
    // costs 8.
    call("drv_invert_rect", {5, 60, 700, 70});
    EXPECT_EQ(board().counters().bank_selects, 4u * 11);
}

TEST_F(rect, clear_writes_the_middle_as_whole_words_and_touches_only_its_groups) {
    // Pixels 5..100 lie in groups 0..6 (bytes 0..13): per row and plane the
    // two end words are read and written, the middle five only written.
    board().reset_counters();
    call("drv_clear_rect", {5, 0, 100, 9});
    // Two end words are 4 bytes, read in 10 rows of 4 planes: 160 bytes. The writes cover all
    // seven words, 14 bytes a row, 560 in total.
    EXPECT_EQ(board().counters().window_read_bytes, 4u * 10 * 4);
    EXPECT_EQ(board().counters().window_write_bytes, 4u * 10 * 14);
}

// Works on plane bytes instead of pixels, because the frame buffer extends past the visible 1600
// by 1280 and a stray write there would not show in picture().
class rect_off_buffer : public areas_test {
protected:
    // Every plane byte that differs between two snapshots of planes 0..3,
    // as (plane, row, byte column).
    static std::set<std::tuple<unsigned, unsigned, unsigned>> diff(const std::vector<uint8_t>& a,
                                                                   const std::vector<uint8_t>& b) {
        std::set<std::tuple<unsigned, unsigned, unsigned>> out;
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i] == b[i]) continue;
            // Turns a snapshot index into a place, with 32 banks to a plane and 64 rows to a bank.
            // Index 541189 is bank 33, offset 517: plane 1, row 64 + 2 = 66, byte 5. Both
            // snapshots must have the same size.
            const unsigned bank = static_cast<unsigned>(i / 16384), off = static_cast<unsigned>(i % 16384);
            out.insert({bank / 32, (bank % 32) * 64 + off / 256, off % 256});
        }
        return out;
    }
};

TEST_F(rect_off_buffer, offsets_beyond_the_frame_buffer_cut_the_rectangle_without_wrapping) {
    // World 0..31 x 0..15 with a window far larger, through offsets that
    // put it over the frame buffer's edges. Frame-buffer columns run to
    // 2047 (byte 255) and rows to 2047 (bank 0x1F of each plane).
    struct off_case {
        const char* what;
        int ox, oy;
        unsigned col0, col1, row0, row1;   // bytes and rows expected; col1 < col0: none
    };
    // World 0 lands on the offset itself: -16 gives pixels -16..15, of which bytes 0 and 1 remain,
    // and 2040 gives 2040..2071, cut to byte 255. Row 2048 would already be bank 0 of the next
    // plane, so the cut at 2047 also keeps the planes apart.
    const off_case cases[] = {
        {"off the left", -16, 20, 0, 1, 20, 35},
        {"off the top", 40, -10, 5, 8, 0, 5},
        {"off the right end of the rows", 2040, 20, 255, 255, 20, 35},
        {"off the last row of the plane", 40, 2040, 5, 8, 2040, 2047},
        {"wholly beyond the rows' end", 3000, 20, 1, 0, 0, 0},
        {"wholly beyond the planes' end", 40, 2048, 1, 0, 0, 0},
        {"wholly off the top-left", -100, -100, 1, 0, 0, 0},
    };
    for (const char* slot : {"drv_invert_rect", "drv_fill_rect"}) {
        for (const off_case& c : cases) {
            start();
            call("drv_set_window", {0, 0, 4000, 4000});
            call("drv_set_offset", {c.ox, c.oy});
            const std::vector<uint8_t> before = planes();
            call(slot, {0, 0, 31, 15});
            const auto got = diff(before, planes());
            std::set<std::tuple<unsigned, unsigned, unsigned>> want;
            if (c.col1 >= c.col0) {
                for (unsigned p = 0; p < 4; ++p)
                    for (unsigned r = c.row0; r <= c.row1; ++r)
                        for (unsigned b = c.col0; b <= c.col1; ++b) want.insert({p, r, b});
            }
            // Comparing whole sets catches missing bytes as well as stray ones, in whichever
            // plane, row or column they turn up.
            EXPECT_EQ(got, want) << slot << " " << c.what;
        }
    }
}

TEST_F(rect_off_buffer, the_clear_of_a_rectangle_off_the_edges_stays_inside_it) {
    // A clear shows only where bits are set, so the first and last bank of each plane are filled
    // with ones. Bank 31 holds rows 1984..2047, where the rectangle lies, and bank 0 is where rows
    // running past a plane's end or wrapping round would land.
    for (unsigned p = 0; p < 4; ++p)
        for (unsigned bank : {0u, 31u})
            for (unsigned off = 0; off < 16384; ++off) board().set_bank_byte(0x20 * p + bank, off, 0xFF);
    call("drv_set_window", {0, 0, 4000, 4000});
    call("drv_set_offset", {2040, 2040});
    const std::vector<uint8_t> before = planes();
    call("drv_clear_rect", {0, 0, 31, 15});
    const auto got = diff(before, planes());
    std::set<std::tuple<unsigned, unsigned, unsigned>> want;
    // At offset 2040 the rectangle would span 2040..2071 both ways. Only byte 255 of rows
    // 2040..2047 is inside the frame buffer, 8 bytes in each plane.
    for (unsigned p = 0; p < 4; ++p)
        for (unsigned r = 2040; r <= 2047; ++r) want.insert({p, r, 255});
    EXPECT_EQ(got, want);
}

} // namespace
} // namespace vuv::test
