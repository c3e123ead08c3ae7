// The identification line: description and version in cells along the top
// of the frame buffer, at a fixed place whatever the drawing state says.
#include <string>
#include <vector>

#include "driver/frame/image_layout.h"
#include "tests/text/text_test.h"

namespace vuv::test {
namespace {

namespace layout = frame::image_layout;

class banner : public text_test {
protected:
    // The 68 characters of the line, CR and LF included.
    static std::string line() {
        return std::string(layout::device_description) + layout::version_text;
    }
    // Rows 20..29, columns 0..559: the line and a margin round it.
    std::string band() const { return art(0, 20, 560, 10); }
};

TEST_F(banner, draws_both_texts_in_cells_on_row_28) {
    call("drv_show_banner");

    const std::string text = line();
    ASSERT_EQ(text.size(), 68u);
    unsigned want_lit = 0;
    for (unsigned i = 0; i < text.size(); ++i) {
        const uint8_t ch = static_cast<uint8_t>(text[i]);
        EXPECT_EQ(cell(8 * i, 28), glyph_art(ch < 0x20 ? ' ' : ch)) << "cell " << i;
        if (ch >= 0x20) want_lit += glyph_pixels(ch);
    }
    EXPECT_EQ(nonzero(), want_lit);
    // Glyphs fill rows 21..27; row 28 is the descender row, and no
    // character of this line has a descender.
    const pixel_box b = lit_box();
    EXPECT_EQ(b.x0, 0u);
    EXPECT_LE(b.x1, 527u);
    EXPECT_EQ(b.y0, 21u);
    EXPECT_EQ(b.y1, 27u);
    EXPECT_EQ(art(0, 28, 544, 1), std::string(544, '.'));

    // The I of "Ivizivu" (cell 6): bars on rows 21 and 27 over columns
    // 49..53, the stem on column 51.
    EXPECT_EQ(cell(48, 28), rows({".#####..", "...#....", "...#....", "...#....", "...#....",
                                  "...#....", ".#####..", "........"}));
    EXPECT_EQ(cell(392, 28), glyph_art('V'));    // cell 49
    EXPECT_EQ(cell(520, 28), glyph_art('1'));    // cell 65, the last glyph
    EXPECT_FALSE(cell_lit(528, 28));             // CR
    EXPECT_FALSE(cell_lit(536, 28));             // LF
}

TEST_F(banner, ignores_window_offset_scale_and_position) {
    call("drv_show_banner");
    const std::string want = band();

    reset();
    ASSERT_EQ(open(4), 0);
    call("drv_set_window", {500, 500, 900, 900});
    call("drv_set_offset", {700, 700});
    call("drv_set_scale", {2});
    call("drv_move_to", {600, 600});
    call("drv_show_banner");
    EXPECT_EQ(band(), want);
    EXPECT_EQ(nonzero(), static_cast<unsigned>(std::count(want.begin(), want.end(), '#')));
    // The position is where it was: (600, 600) maps to (750, 750).
    EXPECT_EQ(position_pixel(), at(750, 750));
}

TEST_F(banner, takes_the_colour_and_xor_twice_restores) {
    // Colour 12 writes planes 0 and 1: grey level 12 wherever a glyph is.
    call("drv_set_color", {12});
    call("drv_show_banner");
    const std::string values = art(0, 21, 544, 8, true);
    std::string want = art(0, 21, 544, 8);
    for (char& c : want) if (c == '#') c = 'C';
    EXPECT_EQ(values, want);
    EXPECT_NE(values.find('C'), std::string::npos);

    reset();
    ASSERT_EQ(open(4), 0);
    fill_pattern(0, 18, 600, 14);
    const std::vector<uint8_t> before = board().picture();
    call("drv_set_xor_mode");
    call("drv_show_banner");
    EXPECT_NE(board().picture(), before);
    call("drv_show_banner");
    EXPECT_EQ(board().picture(), before);
}

} // namespace
} // namespace vuv::test
