// Raster images clipped at a divisor above 1: where the first drawn column
// and row land when the cuts are rounded up in image pixels and the corner
// is mapped rounding toward zero.
#include <algorithm>
#include <utility>
#include <vector>

#include "tests/areas/areas_test.h"

namespace vuv::test {
namespace {

using host::arg;

class audit_raster_image : public areas_test {};

TEST_F(audit_raster_image, cuts_at_divisor_two_start_where_the_rounding_puts_them) {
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
