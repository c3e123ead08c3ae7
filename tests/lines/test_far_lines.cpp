// Lines whose ends lie far beyond the frame buffer, tens of thousands of
// pixels away: the walk skips what cannot be drawn, and the part that
// crosses the screen must still be exactly the midpoint line's pixels, with
// the dashes where the whole walk would put them.
#include <random>

#include "tests/lines/lines_test.h"

namespace vuv::test {
namespace {

int clamp16(long v) { return static_cast<int>(std::clamp<long>(v, -32768, 32767)); }

class far_lines : public lines_test {
protected:
    void SetUp() override {
        lines_test::SetUp();
        // World x maps to pixel x - (-32768) + 0x8000 = x: world units are
        // pixel coordinates over the whole 16-bit range.
        window(-32768, -32768, 32767, 32767);
        offset(0x8000, 0x8000);
        xor_mode();
    }

    // Lines through a point on the screen in every direction, reaching far
    // out on one or both sides; plus a few worked ones at the edges.
    static std::vector<segment> cases() {
        std::vector<segment> out = {
            {-32768, -32000, 32767, 31000},   // nearly the whole range, both ways
            {-30000, 700, 1000, 650},         // flat, from far left into the screen
            {800, -32768, 790, 32767},        // steep through the middle
            {-32768, 32767, 32767, -32768},   // the other diagonal
            {2047, -30000, 2046, 30000},      // along the last column of the frame buffer
            {-20000, 2047, 20000, 2048},      // along the last row
            {-5, -31000, 3, 31000},           // steep, minor steps at column 0
        };
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> on_x(0, 1599), on_y(0, 1279), dir(-4000, 4000);
        std::uniform_int_distribution<int> reach(1, 40);
        for (int i = 0; i < 24; ++i) {
            const int cx = on_x(rng), cy = on_y(rng), dx = dir(rng), dy = dir(rng);
            if (dx == 0 || dy == 0) continue;
            const long a = reach(rng), b = (i % 3 == 0) ? 0 : reach(rng);
            out.push_back({clamp16(cx - a * dx), clamp16(cy - a * dy), clamp16(cx + b * dx), clamp16(cy + b * dy)});
        }
        return out;
    }
};

TEST_F(far_lines, solid_lines_light_exactly_the_midpoint_pixels_on_the_screen) {
    for (const segment& l : cases()) {
        line(l.x1, l.y1, l.x2, l.y2);
        ASSERT_EQ(lit(), line_pixels(l.x1, l.y1, l.x2, l.y2)) << l;
        line(l.x2, l.y2, l.x1, l.y1);
        ASSERT_EQ(nonzero(), 0u) << l << " reversed";
    }
}

TEST_F(far_lines, dashed_lines_keep_the_dash_phase_of_the_whole_walk) {
    for (const segment& l : cases()) {
        const bool flat = std::abs(l.x2 - l.x1) > std::abs(l.y2 - l.y1);
        const int top = std::min(l.y1, l.y2);
        const pixels want = visible(keep(midpoint_line(l.x1, l.y1, l.x2, l.y2), [&](const point& p) {
            return flat ? (p.x & 7) < 4 : (p.y - top) % 8 < 4;
        }));
        call("drv_dashed_line", {l.x1, l.y1, l.x2, l.y2});
        ASSERT_EQ(lit(), want) << l;
        call("drv_dashed_line", {l.x1, l.y1, l.x2, l.y2});
        ASSERT_EQ(nonzero(), 0u) << l;
    }
}

} // namespace
} // namespace vuv::test
