// Prints every glyph of both fonts as ASCII art, to look the designs over.
//
//   font_preview [bitmap|stroke] [scale]
//
// Bitmap glyphs are shown as stored, eight to a band. Stroke glyphs are
// rasterised at the given scale (default 2) with a plain Bresenham line;
// '+' marks the reference point and 'o' where the pen stands at the end
// (when no stroke covers it). Build: g++ -std=c++17 -I. tools/font_preview.cpp
// driver/text/bitmap_font.cpp driver/text/stroke_font.cpp
#include "driver/text/fonts.h"
#include "vuv/values.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace vuv::text;

namespace {

using picture = std::vector<std::string>;

// Takes titles and pics as parallel lists, with a title for every picture. A column is as wide as
// its title or its longest row, and pictures shorter than the tallest are filled up with blank
// rows.
void print_side_by_side(const std::vector<std::string>& titles, const std::vector<picture>& pics)
{
    size_t height = 0;
    std::vector<size_t> widths;
    for (size_t i = 0; i < pics.size(); ++i) {
        height = std::max(height, pics[i].size());
        size_t w = titles[i].size();
        for (const auto& row : pics[i])
            w = std::max(w, row.size());
        widths.push_back(w);
    }
    // The subtraction is unsigned, so s must not be longer than w; the widths gathered above
    // ensure that.
    auto cell = [](const std::string& s, size_t w) { return s + std::string(w - s.size(), ' ') + "  "; };
    std::string line;
    for (size_t i = 0; i < pics.size(); ++i)
        line += cell(titles[i], widths[i]);
    std::puts(line.c_str());
    for (size_t r = 0; r < height; ++r) {
        line.clear();
        for (size_t i = 0; i < pics.size(); ++i)
            line += cell(r < pics[i].size() ? pics[i][r] : std::string(), widths[i]);
        std::puts(line.c_str());
    }
    std::puts("");
}

std::string title_of(int entry)
{
    std::string t = vuv::hex(static_cast<unsigned>(entry), 2);
    if (entry > 0x20 && entry < 0x7F) t += std::string(" ") + static_cast<char>(entry);
    return t;
}

// Needs a code of at least 0x20, where the table starts: 0x41 begins at byte 8 * 33 = 264. Rows
// are stored bottom first, so k counts down to print the top one first, and bit 7 is the leftmost
// pixel.
picture bitmap_picture(int code)
{
    picture p;
    const uint8_t* g = &bitmap_font[8 * (code - 0x20)];
    for (int k = 7; k >= 0; --k) {
        std::string row;
        for (int bit = 7; bit >= 0; --bit)
            row += (g[k] >> bit) & 1 ? '#' : '.';
        p.push_back(row);
    }
    return p;
}

struct segment {
    int x0, y0, x1, y1;
};

// Works in two passes: the first follows the pen and collects the drawn segments, the second sizes
// the canvas to hold them and draws.
picture stroke_picture(int entry, int scale)
{
    std::vector<segment> segs;
    int x = 0, y = 0;
    // Steps are relative, so x and y carry the position along; the walk ends only at stroke_end.
    for (int w = stroke_font_index[entry]; stroke_steps[w] != stroke_end; ++w) {
        const stroke_step s = decode_stroke_step(stroke_steps[w]);
        const int nx = x + s.dx * scale, ny = y + s.dy * scale;
        if (s.pen)
            segs.push_back({x, y, nx, ny});
        x = nx;
        y = ny;
    }
    // Starts from the reference point and the final pen position, since both get a mark even where
    // no stroke reaches.
    int xmin = std::min(0, x), xmax = std::max(0, x), ymin = std::min(0, y), ymax = std::max(0, y);
    for (const auto& s : segs) {
        xmin = std::min({xmin, s.x0, s.x1});
        xmax = std::max({xmax, s.x0, s.x1});
        ymin = std::min({ymin, s.y0, s.y1});
        ymax = std::max({ymax, s.y0, s.y1});
    }
    // Always show the body of a capital so the glyphs line up.
    ymin = std::min(ymin, -7 * scale);
    // Rows grow downwards, so at scale 2 the canvas covers at least -14 to 4, which is 19 rows.
    ymax = std::max(ymax, 2 * scale);
    picture p(ymax - ymin + 1, std::string(xmax - xmin + 1, '.'));
    auto put = [&](int px, int py, char c) { p[py - ymin][px - xmin] = c; };
    // Marks go in before the strokes, so a stroke passing over them wins.
    put(0, 0, '+');
    if (x != 0 || y != 0)
        put(x, y, 'o');
    for (const auto& s : segs) {
        int cx = s.x0, cy = s.y0;
        // With dy negative, one error term serves all directions. From (0,0) to (4,2), err starts
        // at 4 - 2 = 2 and the pixels are (0,0), (1,1), (2,1), (3,2), (4,2).
        const int dx = std::abs(s.x1 - s.x0), dy = -std::abs(s.y1 - s.y0);
        const int sx = s.x0 < s.x1 ? 1 : -1, sy = s.y0 < s.y1 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            put(cx, cy, '#');
            if (cx == s.x1 && cy == s.y1)
                break;
            // Taken once, before err changes, so both tests judge the same value and a step may be
            // diagonal.
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                cx += sx;
            }
            if (e2 <= dx) {
                err += dx;
                cy += sy;
            }
        }
    }
    return p;
}

void show_bitmap()
{
    for (int band = 0x20; band < 0x80; band += 8) {
        std::vector<std::string> titles;
        std::vector<picture> pics;
        for (int c = band; c < band + 8; ++c) {
            titles.push_back(title_of(c));
            pics.push_back(bitmap_picture(c));
        }
        print_side_by_side(titles, pics);
    }
}

void show_stroke(int scale)
{
    const int per_row = 7;
    for (int first = 0; first < 160; first += per_row) {
        std::vector<std::string> titles;
        std::vector<picture> pics;
        // 160 entries in rows of seven leave six for the last row, hence the min.
        for (int e = first; e < std::min(160, first + per_row); ++e) {
            titles.push_back(title_of(e));
            pics.push_back(stroke_picture(e, scale));
        }
        print_side_by_side(titles, pics);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const char* which = argc > 1 ? argv[1] : "both";
    // atoi gives 0 for text that is no number, and max raises that to 1.
    const int scale = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    // Each font is skipped only when the other is named, so any other word prints both.
    if (std::strcmp(which, "stroke") != 0)
        show_bitmap();
    if (std::strcmp(which, "bitmap") != 0)
        show_stroke(scale);
}
