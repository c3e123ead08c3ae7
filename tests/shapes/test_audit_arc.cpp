// Arcs a second look found thin on: a negative width that still leaves an
// outer radius above 0, and XOR drawing at a divisor where two world rows
// share one pixel row.
#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "tests/shapes/shapes_test.h"

namespace vuv::test {
namespace {

using pixel_list = std::vector<std::pair<unsigned, unsigned>>;

class audit_arc : public shapes_test {
protected:
    void SetUp() override {
        shapes_test::SetUp();
        call("drv_set_window", {0, 0, 200, 200});
    }
};

// r = 10 with w = -3 gives R = 10 - 3 - 1 = 6: the outline is traced between
// the circles 6 and 10, the same outline as r = 6 with w = 5 (R = 10). The
// two differ only in the box that decides whether anything is drawn: it is
// the box of R, 6 units around the centre for the first, 10 for the second.
TEST_F(audit_arc, a_negative_width_tests_the_window_with_the_outer_radius_it_gives) {
    struct box_case {
        int cx;
        bool drawn;   // whether r = 10, w = -3 draws anything
    };
    const box_case cases[] = {
        {-8, false},   // cx + 6 = -2 misses the window's left edge, cx + 10 = 2 does not
        {-7, false},   // cx + 6 = -1
        {-6, true},    // cx + 6 = 0 touches it
        {-3, true},
        {40, true},
    };
    for (const box_case& c : cases) {
        SCOPED_TRACE(c.cx);
        // The rays point up-right and down-right: the right half.
        const std::vector<int> rays = {c.cx, 100, c.cx + 10, 90, c.cx + 10, 110};
        std::vector<int> narrow = rays, reference = rays;
        narrow.insert(narrow.end(), {10, -3});
        reference.insert(reference.end(), {6, 5});

        blank();
        call("drv_arc", {reference.begin(), reference.end()});
        const pixel_list ring = lit();
        ASSERT_FALSE(ring.empty());

        blank();
        call("drv_move_to", {150, 150});
        call("drv_arc", {narrow.begin(), narrow.end()});
        if (c.drawn) {
            EXPECT_EQ(lit(), ring);
        } else {
            EXPECT_EQ(nonzero(), 0u);
            EXPECT_EQ(position_pixel(), at(150, 150));
        }
    }
}

// At divisor 2 world rows 2k and 2k + 1 land on pixel row k and each is
// drawn: in XOR mode a pixel row shows only the pixels that one of its two
// world rows covers and the other does not.
TEST_F(audit_arc, xor_at_divisor_two_cancels_what_two_world_rows_share) {
    const std::vector<int> args = {100, 100, 150, 120, 110, 40, 20, 9};
    call("drv_set_window", {0, 0, 399, 399});

    // At divisor 1 world units are pixels: the span of every world row.
    call("drv_arc", {args.begin(), args.end()});
    std::map<unsigned, std::pair<unsigned, unsigned>> spans;
    for (const auto& [x, y] : lit()) {
        auto it = spans.find(y);
        if (it == spans.end()) {
            spans[y] = {x, x};
        } else {
            it->second.first = std::min(it->second.first, x);
            it->second.second = std::max(it->second.second, x);
        }
    }
    ASSERT_GT(spans.size(), 30u);

    std::set<std::pair<unsigned, unsigned>> want;   // (y, x), XOR of the rows
    for (const auto& [y, s] : spans) {
        for (unsigned x = s.first / 2; x <= s.second / 2; ++x) {
            const std::pair<unsigned, unsigned> p{y / 2, x};
            if (!want.erase(p)) want.insert(p);
        }
    }
    pixel_list expected;
    for (const auto& [y, x] : want) expected.emplace_back(x, y);

    blank();
    call("drv_set_scale", {2});
    call("drv_set_xor_mode");
    call("drv_arc", {args.begin(), args.end()});
    EXPECT_EQ(lit(), expected);
    // Some pixel rows must cancel in part, or the test shows nothing.
    unsigned covered = 0;
    for (const auto& [y, s] : spans) covered += s.second / 2 - s.first / 2 + 1;
    EXPECT_LT(expected.size(), covered);
}

} // namespace
} // namespace vuv::test
