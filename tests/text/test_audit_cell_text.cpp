// Cell text where it meets the frame buffer's layout: cells whose rows
// cross a bank, cells pushed past either end of a row by the host's offset,
// and the two byte writes of every shifted glyph row.
#include <string>
#include <vector>

#include "tests/text/text_test.h"

namespace vuv::test {
namespace {

using host::arg;

class audit_cell_text : public text_test {
protected:
    // Rows y - 9 .. y of the cell at x (one column either side): the bar on
    // the top row, a clear row, then the glyph of A.
    static std::string overlined_a() {
        const std::string a = glyph_art('A');
        std::vector<std::string> r = {".########.", ".........."};
        for (int k = 0; k < 8; ++k) r.push_back("." + a.substr(9 * k, 8) + ".");
        return rows(r);
    }
};

TEST_F(audit_cell_text, cells_whose_rows_cross_a_bank_have_no_seam) {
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

TEST_F(audit_cell_text, cells_off_either_end_of_a_row_are_cut_not_wrapped) {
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

TEST_F(audit_cell_text, a_shifted_glyph_row_is_two_byte_writes_even_with_an_empty_half) {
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
