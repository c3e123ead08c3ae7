// The two fonts are fixed data; these tests hold them to the glyphs other
// parts of the driver (and the host's drawings) depend on, and to the design
// rules that keep text from colliding or drifting: cell columns, the
// descender row, stroke bounding boxes and the pen's end point.
#include "driver/text/fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace vuv::text;

namespace {

// ---------------------------------------------------------------- bitmap

const uint8_t* glyph_bytes(int code) { return &bitmap_font[8 * (code - 0x20)]; }

// Top row first, '#' for a drawn pixel, as the glyph appears on screen.
std::vector<std::string> bitmap_picture(int code)
{
    std::vector<std::string> rows;
    for (int k = 7; k >= 0; --k) {
        std::string row;
        for (int col = 0; col < 8; ++col)
            row += (glyph_bytes(code)[k] & (0x80 >> col)) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

bool is_capital_or_digit(int c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool is_small(int c) { return c >= 'a' && c <= 'z'; }

const std::string bitmap_descenders = ",;_gjpqy";
const std::string stroke_descenders = "gjpqy";

// ---------------------------------------------------------------- stroke

struct segment {
    int x0, y0, x1, y1;
};

// A glyph's list walked from its reference point (0, 0) at size 1.
struct walked_glyph {
    std::vector<uint16_t> words; // without the end word
    std::vector<segment> strokes;
    int end_x = 0, end_y = 0;
    bool terminated = false;   // an end word was found inside stroke_steps
    bool double_move = false;  // two moves in a row (should have been one)
    int min_x = INT_MAX, max_x = INT_MIN, min_y = INT_MAX, max_y = INT_MIN; // drawn points only
};

walked_glyph walk(int entry)
{
    walked_glyph g;
    bool last_was_move = false;
    for (int w = stroke_font_index[entry]; w < stroke_steps_words; ++w) {
        const uint16_t word = stroke_steps[w];
        if (word == stroke_end) {
            g.terminated = true;
            break;
        }
        g.words.push_back(word);
        const stroke_step s = decode_stroke_step(word);
        const int nx = g.end_x + s.dx, ny = g.end_y + s.dy;
        if (s.pen) {
            g.strokes.push_back({g.end_x, g.end_y, nx, ny});
            g.min_x = std::min({g.min_x, g.end_x, nx});
            g.max_x = std::max({g.max_x, g.end_x, nx});
            g.min_y = std::min({g.min_y, g.end_y, ny});
            g.max_y = std::max({g.max_y, g.end_y, ny});
        } else if (last_was_move) {
            g.double_move = true;
        }
        last_was_move = !s.pen;
        g.end_x = nx;
        g.end_y = ny;
    }
    return g;
}

// The glyph's strokes at size 1 on the grid x0..x1, y0..y1 (top row first).
std::vector<std::string> stroke_picture(int entry, int x0, int x1, int y0, int y1)
{
    std::vector<std::string> rows(y1 - y0 + 1, std::string(x1 - x0 + 1, '.'));
    for (const segment& s : walk(entry).strokes) {
        int x = s.x0, y = s.y0;
        const int dx = std::abs(s.x1 - s.x0), dy = -std::abs(s.y1 - s.y0);
        const int sx = s.x0 < s.x1 ? 1 : -1, sy = s.y0 < s.y1 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            if (x >= x0 && x <= x1 && y >= y0 && y <= y1)
                rows[y - y0][x - x0] = '#';
            if (x == s.x1 && y == s.y1)
                break;
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y += sy;
            }
        }
    }
    return rows;
}

// "D(8,0) M(-3,0) ..." for comparing step lists against their written form.
std::string describe(const std::vector<uint16_t>& words)
{
    std::string out;
    for (uint16_t w : words) {
        const stroke_step s = decode_stroke_step(w);
        if (!out.empty())
            out += ' ';
        out += (s.pen ? "D(" : "M(") + std::to_string(s.dx) + "," + std::to_string(s.dy) + ")";
    }
    return out;
}

std::string entry_name(int entry)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "entry 0x%02X", entry);
    return buf;
}

} // namespace

// ====================================================================== bitmap

TEST(BitmapFont, FixedGlyphsHaveTheirExactBytes)
{
    struct case_ {
        int code;
        uint8_t bytes[8];
    };
    const case_ cases[] = {
        {0x21, {0x00, 0x10, 0x00, 0x10, 0x10, 0x10, 0x10, 0x10}},
        {0x30, {0x00, 0x7C, 0xC2, 0xA2, 0x92, 0x8A, 0x86, 0x7C}},
        {0x41, {0x00, 0x82, 0x82, 0xFE, 0x82, 0x82, 0x44, 0x38}},
        {0x5F, {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {0x67, {0x7C, 0x02, 0x7E, 0x82, 0x82, 0x7C, 0x00, 0x00}},
        {0x7F, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0x20, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const case_& c : cases)
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(glyph_bytes(c.code)[k], c.bytes[k]) << "code 0x" << std::hex << c.code
                                                          << " byte " << k;
}

TEST(BitmapFont, CapitalAStandsOnTheRowAboveTheDescenderRow)
{
    const std::vector<std::string> expected = {
        "..###...", //
        ".#...#..", //
        "#.....#.", //
        "#.....#.", //
        "#######.", //
        "#.....#.", //
        "#.....#.", //
        "........", // byte 0, the reference row
    };
    EXPECT_EQ(bitmap_picture('A'), expected);
}

TEST(BitmapFont, ColumnSevenOnlyInUnderscoreAndBlock)
{
    for (int c = 0x20; c < 0x80; ++c) {
        bool uses_column_7 = false;
        for (int k = 0; k < 8; ++k)
            uses_column_7 |= (glyph_bytes(c)[k] & 0x01) != 0;
        EXPECT_EQ(uses_column_7, c == 0x5F || c == 0x7F) << "code 0x" << std::hex << c;
    }
}

TEST(BitmapFont, DescenderRowUsedExactlyByTheDescenderSet)
{
    for (int c = 0x20; c < 0x80; ++c) {
        const bool descends = bitmap_descenders.find(static_cast<char>(c)) != std::string::npos;
        EXPECT_EQ(glyph_bytes(c)[0] != 0, descends) << "'" << static_cast<char>(c) << "'";
    }
}

TEST(BitmapFont, BowlDescendersHangTwoRowsBelowTheirBowls)
{
    // g, p, q and y close their bowls on byte 2, and only the stem or the
    // tail continues through bytes 1 and 0, so all four descend alike.
    for (char c : std::string("gpqy")) {
        const uint8_t* g = glyph_bytes(c);
        EXPECT_NE(g[2], 0) << c;
        EXPECT_EQ(__builtin_popcount(g[1]), 1) << c << ": byte 1 holds more than the descender";
        EXPECT_NE(g[0], 0) << c;
    }
    // The stems of p and q run straight down their own side.
    EXPECT_EQ(glyph_bytes('p')[0] & glyph_bytes('p')[1] & glyph_bytes('p')[5], 0x80);
    EXPECT_EQ(glyph_bytes('q')[0] & glyph_bytes('q')[1] & glyph_bytes('q')[5], 0x02);
}

TEST(BitmapFont, DiagonalLettersAreDrawnInSinglePixelStrokes)
{
    // v and x are diagonals only, one pixel a row per stroke: no row holds
    // two neighbouring pixels, and x is the same mirrored either way.
    for (char c : std::string("vx"))
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(glyph_bytes(c)[k] & (glyph_bytes(c)[k] >> 1), 0) << c << " byte " << k;
    std::vector<std::string> x = bitmap_picture('x');
    for (std::string& row : x)
        std::reverse(row.begin(), row.begin() + 7);
    EXPECT_EQ(x, bitmap_picture('x')) << "left and right";
    x = bitmap_picture('x');
    std::reverse(x.begin() + 2, x.begin() + 7); // rows 5..1, the x-height
    EXPECT_EQ(x, bitmap_picture('x')) << "top and bottom";
}

TEST(BitmapFont, LettersAndDigitsKeepTheirHeights)
{
    const std::string ascenders = "bdfhijklt"; // i and j by their dots
    for (int c = 0x20; c < 0x80; ++c) {
        const uint8_t* g = glyph_bytes(c);
        if (is_capital_or_digit(c)) {
            // Full height: standing on byte 1, reaching the top row.
            EXPECT_NE(g[1], 0) << static_cast<char>(c);
            EXPECT_NE(g[7], 0) << static_cast<char>(c);
        } else if (is_small(c)) {
            EXPECT_NE(g[1], 0) << static_cast<char>(c) << " must stand on the base row";
            EXPECT_NE(g[5], 0) << static_cast<char>(c) << " must reach the x-height";
            const bool tall = ascenders.find(static_cast<char>(c)) != std::string::npos;
            EXPECT_EQ(g[7] != 0, tall) << static_cast<char>(c);
            if (!tall) {
                EXPECT_EQ(g[6], 0) << static_cast<char>(c) << " rises above the x-height";
            }
        }
    }
}

TEST(BitmapFont, EveryPrintableGlyphIsDrawnAndDistinct)
{
    std::set<std::vector<std::string>> seen;
    for (int c = 0x21; c < 0x80; ++c) {
        const auto picture = bitmap_picture(c);
        EXPECT_NE(picture, bitmap_picture(0x20)) << "code 0x" << std::hex << c << " is blank";
        EXPECT_TRUE(seen.insert(picture).second) << "code 0x" << std::hex << c
                                                 << " repeats an earlier glyph";
    }
}

// ====================================================================== steps

TEST(StrokeStep, WordsDecodeToPenAndSignedDeltas)
{
    struct case_ {
        uint16_t word;
        bool pen;
        int dx, dy;
    };
    const case_ cases[] = {
        {0xF904, true, 4, -7}, {0x0704, false, 4, 7},    {0x81FF, true, -1, 1},
        {0x7D00, false, 0, -3}, {0x80FC, true, -4, 0},   {0x8000, true, 0, 0},
        {0x3F7F, false, 127, 63}, {0xC080, true, -128, -64},
    };
    for (const case_& c : cases) {
        const stroke_step s = decode_stroke_step(c.word);
        EXPECT_EQ(s.pen, c.pen) << std::hex << c.word;
        EXPECT_EQ(s.dx, c.dx) << std::hex << c.word;
        EXPECT_EQ(s.dy, c.dy) << std::hex << c.word;
        EXPECT_EQ(encode_stroke_step(c.pen, c.dx, c.dy), c.word);
    }
}

TEST(StrokeStep, EncodeAndDecodeRoundTripOverTheWholeRange)
{
    static_assert(encode_stroke_step(true, 4, -7) == 0xF904, "usable in constant data");
    for (int pen = 0; pen < 2; ++pen)
        for (int dy = -64; dy <= 63; ++dy)
            for (int dx = -128; dx <= 127; ++dx) {
                const stroke_step s = decode_stroke_step(encode_stroke_step(pen != 0, dx, dy));
                ASSERT_EQ(s.pen, pen != 0);
                ASSERT_EQ(s.dx, dx);
                ASSERT_EQ(s.dy, dy);
            }
}

// ====================================================================== stroke

TEST(StrokeFont, FixedGlyphsHaveTheirExactWords)
{
    struct case_ {
        int entry;
        std::vector<uint16_t> words; // including the end word
    };
    const case_ cases[] = {
        {0x2F, {0xF904, 0x0704, 0x0000}},
        {0x31, {0x0001, 0x8002, 0x00FF, 0xF900, 0x81FF, 0x0607, 0x0000}},
        {0x41, {0xFA00, 0xFF01, 0x8002, 0x8101, 0x8600, 0x7D00, 0x80FC, 0x0308, 0x0000}},
        {0x20, {0x0008, 0x0000}},
        {0x0E, {0x0003, 0xFDFD, 0xFD03, 0x8303, 0x83FD, 0x0000}},
    };
    for (const case_& c : cases) {
        ASSERT_LE(stroke_font_index[c.entry] + c.words.size(), size_t(stroke_steps_words));
        const std::vector<uint16_t> actual(stroke_steps + stroke_font_index[c.entry],
                                           stroke_steps + stroke_font_index[c.entry] + c.words.size());
        EXPECT_EQ(actual, c.words) << entry_name(c.entry);
    }
}

TEST(StrokeFont, IndexPointsAtTheStartOfTerminatedLists)
{
    ASSERT_GT(stroke_steps_words, 0);
    EXPECT_EQ(stroke_steps[stroke_steps_words - 1], stroke_end) << "the last list is open";
    std::set<int> starts;
    for (int e = 0; e < 160; ++e) {
        const int start = stroke_font_index[e];
        ASSERT_LT(start, stroke_steps_words) << entry_name(e);
        // A list starts at the beginning or right after another list's end,
        // never in the middle of a glyph.
        EXPECT_TRUE(start == 0 || stroke_steps[start - 1] == stroke_end) << entry_name(e);
        EXPECT_TRUE(walk(e).terminated) << entry_name(e);
        starts.insert(start);
    }
    // No orphaned list: every list in the data is reached by some entry.
    for (int w = 0; w + 1 < stroke_steps_words; ++w) {
        if (stroke_steps[w] == stroke_end) {
            EXPECT_TRUE(starts.count(w + 1)) << "list at word " << w + 1 << " is unreachable";
        }
    }
}

TEST(StrokeFont, EntriesWithoutAShapeShareTheEmptyGlyph)
{
    const int empty_start = stroke_font_index[0x20];
    for (int e : {0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x9B, 0x9C,
                  0x9D, 0x9E, 0x9F}) {
        EXPECT_EQ(stroke_font_index[e], empty_start) << entry_name(e);
        EXPECT_EQ(describe(walk(e).words), "M(8,0)") << entry_name(e);
    }
}

TEST(StrokeFont, SymbolsStopWhereTheirLastStrokeEnds)
{
    // Symbols have no advance: their lists end with a stroke, not a move.
    for (int e = 0; e < 0x9B; ++e) {
        if (e == 0x16)
            e = 0x80; // the printable characters and the empty glyph advance
        const walked_glyph g = walk(e);
        ASSERT_FALSE(g.words.empty()) << entry_name(e);
        EXPECT_TRUE(decode_stroke_step(g.words.back()).pen) << entry_name(e) << " ends with a move";
        EXPECT_FALSE(g.double_move) << entry_name(e);
    }
}

TEST(StrokeFont, LargerSymbolsKeepTheShapeOfTheSmallOnes)
{
    // Entry 0x80 + k is symbol k drawn larger: the same steps in the same
    // directions, none shorter, and a larger box.
    for (int k = 0; k < 0x16; ++k) {
        const walked_glyph small = walk(k), large = walk(0x80 + k);
        ASSERT_EQ(small.words.size(), large.words.size()) << entry_name(0x80 + k);
        for (size_t i = 0; i < small.words.size(); ++i) {
            const stroke_step a = decode_stroke_step(small.words[i]), b = decode_stroke_step(large.words[i]);
            const std::string what = entry_name(0x80 + k) + " step " + std::to_string(i);
            EXPECT_EQ(a.pen, b.pen) << what;
            EXPECT_EQ((a.dx > 0) - (a.dx < 0), (b.dx > 0) - (b.dx < 0)) << what;
            EXPECT_EQ((a.dy > 0) - (a.dy < 0), (b.dy > 0) - (b.dy < 0)) << what;
            EXPECT_GE(std::abs(b.dx), std::abs(a.dx)) << what;
            EXPECT_GE(std::abs(b.dy), std::abs(a.dy)) << what;
        }
        EXPECT_GT((large.max_x - large.min_x + 1) * (large.max_y - large.min_y + 1),
                  (small.max_x - small.min_x + 1) * (small.max_y - small.min_y + 1))
            << entry_name(0x80 + k);
    }
}

TEST(StrokeFont, SymbolsDrawnAtSizeOne)
{
    struct case_ {
        int entry;
        int x0, x1, y0, y1;
        std::vector<std::string> picture;
    };
    const case_ cases[] = {
        {0x0E, 0, 6, -6, 0, {"...#...", "..#.#..", ".#...#.", "#.....#", ".#...#.", "..#.#..", "...#..."}},
        {0x14, 0, 10, -2, 2, {"......##...", "......#.##.", "###########", "......###..", "......#...."}},
        {0x96, 0, 4, -6, 0, {"...##", ".##..", "##...", "..##.", "....#", "#####", "....."}},
        {0x98, 0, 6, -6, 0, {".....#.", "....#..", "#######", "...#...", "#######", "..#....", ".#....."}},
        {0x99, 0, 7, -6, 0, {"########", ".#.....#", "..#.....", "...#....", "..#.....", ".#.....#", "########"}},
        {0x9A, 0, 7, -6, 0, {"########", "..#..#..", "..#..#..", "..#..#..", "..#..#..", "..#..#..", "..#..#.."}},
    };
    for (const case_& c : cases)
        EXPECT_EQ(stroke_picture(c.entry, c.x0, c.x1, c.y0, c.y1), c.picture) << entry_name(c.entry);
}

TEST(StrokeFont, PrintableGlyphsEndOnTheNextReferencePoint)
{
    for (int c = 0x21; c < 0x80; ++c) {
        const walked_glyph g = walk(c);
        const bool wide = c == ',' || c == ';';
        EXPECT_EQ(g.end_x, wide ? 9 : 8) << entry_name(c);
        EXPECT_EQ(g.end_y, 0) << entry_name(c);
        EXPECT_FALSE(g.strokes.empty()) << entry_name(c) << " draws nothing";
        // Moves are merged, so the list never carries a wasted step (and a
        // move that cancelled out would have been read as the end).
        EXPECT_FALSE(g.double_move) << entry_name(c);
    }
}

TEST(StrokeFont, PrintableGlyphsStayInsideTheirBoxes)
{
    const std::string ascenders = "bdfhkl";
    const std::string short_ascenders = "ijt";
    for (int c = 0x21; c < 0x80; ++c) {
        const walked_glyph g = walk(c);
        const std::string what = entry_name(c) + " '" + static_cast<char>(c) + "'";
        if (c == '_') {
            EXPECT_EQ(describe(g.words), "D(8,0)") << what;
        } else if (c == 0x7F) {
            // The spiral: 6 wide, 7 high, on the base line.
            EXPECT_EQ(g.min_x, 0) << what;
            EXPECT_EQ(g.max_x, 6) << what;
            EXPECT_EQ(g.min_y, -7) << what;
            EXPECT_EQ(g.max_y, 0) << what;
        } else if (is_small(c)) {
            const char ch = static_cast<char>(c);
            const int top = ascenders.find(ch) != std::string::npos         ? -7
                            : short_ascenders.find(ch) != std::string::npos ? -6
                                                                            : -4;
            const int bottom = stroke_descenders.find(ch) != std::string::npos ? 2 : 0;
            EXPECT_GE(g.min_x, 0) << what;
            EXPECT_LE(g.max_x, 4) << what;
            EXPECT_EQ(g.min_y, top) << what;
            EXPECT_EQ(g.max_y, bottom) << what;
        } else if (is_capital_or_digit(c)) {
            EXPECT_GE(g.min_x, 0) << what;
            EXPECT_LE(g.max_x, 4) << what;
            EXPECT_EQ(g.min_y, -7) << what;
            EXPECT_EQ(g.max_y, 0) << what;
        } else {
            // Signs: the capital box, with room below the line only for the
            // tails of the comma and the semicolon.
            const int bottom = (c == ',' || c == ';') ? 2 : 0;
            EXPECT_GE(g.min_x, 0) << what;
            EXPECT_LE(g.max_x, 4) << what;
            EXPECT_GE(g.min_y, -7) << what;
            EXPECT_LE(g.max_y, bottom) << what;
        }
    }
}

TEST(StrokeFont, PrintableGlyphsAreDistinct)
{
    std::set<std::vector<uint16_t>> seen;
    for (int c = 0x21; c < 0x80; ++c)
        EXPECT_TRUE(seen.insert(walk(c).words).second) << entry_name(c) << " repeats a glyph";
}

// The dots of a glyph: its upright strokes one unit long that touch no
// other stroke at their ends.
std::vector<segment> dots_of(int c)
{
    const std::vector<segment> strokes = walk(c).strokes;
    std::vector<segment> dots;
    for (size_t i = 0; i < strokes.size(); ++i) {
        const segment& s = strokes[i];
        if (s.x0 != s.x1 || std::abs(s.y1 - s.y0) != 1)
            continue;
        bool alone = true;
        for (size_t j = 0; j < strokes.size(); ++j) {
            const segment& o = strokes[j];
            for (auto [x, y] : {std::pair{s.x0, s.y0}, std::pair{s.x1, s.y1}})
                alone &= j == i || !((o.x0 == x && o.y0 == y) || (o.x1 == x && o.y1 == y));
        }
        if (alone)
            dots.push_back(s);
    }
    return dots;
}

bool same_segment(const segment& a, const segment& b)
{
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

TEST(StrokeFont, DotsAreSolidAndStandOnTheColumnOfTheirStem)
{
    // An outlined unit square opens into a hollow box at larger sizes and
    // cannot be centred on a stem; no printable glyph draws one.
    for (int c = 0x21; c < 0x80; ++c) {
        std::set<std::vector<int>> units;
        for (const segment& s : walk(c).strokes)
            if (std::abs(s.x1 - s.x0) + std::abs(s.y1 - s.y0) == 1)
                units.insert({std::min(s.x0, s.x1), std::min(s.y0, s.y1), s.x0 == s.x1});
        for (const auto& u : units) {
            if (u[2] != 0)
                continue; // look from each horizontal edge at the top of a cell
            const bool square = units.count({u[0], u[1] + 1, 0}) && units.count({u[0], u[1], 1}) &&
                                units.count({u[0] + 1, u[1], 1});
            EXPECT_FALSE(square) << entry_name(c) << " draws a hollow square at " << u[0] << "," << u[1];
        }
    }
    // Each dot lies on the column where its stem (or the hook above it) ends.
    for (char c : std::string("!?ij")) {
        const std::vector<segment> dots = dots_of(c);
        ASSERT_EQ(dots.size(), 1u) << c;
        bool on_stem = false;
        for (const segment& s : walk(c).strokes)
            if (!same_segment(s, dots[0]))
                on_stem |= s.x0 == dots[0].x0 || s.x1 == dots[0].x0;
        EXPECT_TRUE(on_stem) << c << ": dot at x " << dots[0].x0 << " beside its stem";
    }
}

TEST(StrokeFont, ColonAndSemicolonDotsAlign)
{
    const std::vector<segment> period = dots_of('.'), colon = dots_of(':'), semicolon = dots_of(';');
    ASSERT_EQ(period.size(), 1u);
    ASSERT_EQ(colon.size(), 2u);
    ASSERT_EQ(semicolon.size(), 1u);
    const segment& upper = colon[0].y0 < colon[1].y0 ? colon[0] : colon[1];
    const segment& lower = colon[0].y0 < colon[1].y0 ? colon[1] : colon[0];
    EXPECT_TRUE(same_segment(upper, semicolon[0])) << "the upper dots of : and ; differ";
    EXPECT_TRUE(same_segment(lower, period[0])) << "the lower dot of : is not the period";
    // The semicolon's dot stands over its comma's head, the colon's over the period.
    const segment head = walk(',').strokes[0];
    EXPECT_GE(period[0].x0, std::min(head.x0, head.x1));
    EXPECT_LE(period[0].x0, std::max(head.x0, head.x1));
    EXPECT_GE(std::min(lower.y0, lower.y1) - std::max(upper.y0, upper.y1), 1) << "the colon's dots touch";
}

TEST(StrokeFont, TildeIsAFullWidthWaveAboveTheMinus)
{
    const walked_glyph tilde = walk('~'), minus = walk('-');
    EXPECT_EQ(tilde.min_x, 0);
    EXPECT_EQ(tilde.max_x, 4);
    EXPECT_GE(tilde.max_y - tilde.min_y, 2) << "too flat to read as a wave";
    EXPECT_LT(tilde.min_y + tilde.max_y, 2 * minus.min_y) << "its middle is not above the minus bar";
    // A wave: the same when turned half round its centre.
    std::set<std::pair<int, int>> points, turned;
    for (const segment& s : tilde.strokes) {
        points.insert({s.x0, s.y0});
        points.insert({s.x1, s.y1});
    }
    for (auto [x, y] : points)
        turned.insert({tilde.min_x + tilde.max_x - x, tilde.min_y + tilde.max_y - y});
    EXPECT_EQ(points, turned);
}

TEST(StrokeFont, CommaOpensWithARisingStrokeFromTwoUnitsIn)
{
    // Sized text places the comma's first stroke from (2, 0) to (4, -2).
    const walked_glyph g = walk(',');
    ASSERT_FALSE(g.strokes.empty());
    EXPECT_EQ(g.strokes[0].x0, 2);
    EXPECT_EQ(g.strokes[0].y0, 0);
    EXPECT_EQ(g.strokes[0].x1, 4);
    EXPECT_EQ(g.strokes[0].y1, -2);
}

TEST(StrokeFont, CapitalADrawnAtSizeOne)
{
    const std::vector<std::string> expected = {
        ".###.", // y = -7
        "#...#", //
        "#...#", //
        "#...#", //
        "#####", // y = -3, the cross bar
        "#...#", //
        "#...#", //
        "#...#", // y = 0, the base line
    };
    EXPECT_EQ(stroke_picture('A', 0, 4, -7, 0), expected);
}
