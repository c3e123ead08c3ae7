// Shared fixture of the line tests: an open session with the window over
// the whole screen at divisor 1, so world units are pixels, and the pixel
// sets a user should see for a line.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

#include "tests/support/driver_test.h"

namespace vuv::test {

using pixel = std::pair<unsigned, unsigned>;   // (x, y), as lit() gives them
using pixels = std::vector<pixel>;

struct point {
    int x = 0, y = 0;
};

// The midpoint line stepped from the end with the smaller major
// coordinate; the minor coordinate moves only when the decision value is
// above 0. This is the pixel set the driver promises for a line.
inline std::vector<point> midpoint_line(int x1, int y1, int x2, int y2) {
    const int adx = std::abs(x2 - x1), ady = std::abs(y2 - y1);
    const bool flat = adx > ady;
    if (flat ? x1 > x2 : y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int major = flat ? adx : ady, minor = flat ? ady : adx;
    const int step = flat ? (y2 > y1 ? 1 : -1) : (x2 > x1 ? 1 : -1);
    std::vector<point> out;
    int x = x1, y = y1, err = 2 * minor - major;
    for (int k = 0; k <= major; ++k) {
        out.push_back({x, y});
        const bool moves = err > 0;
        err += moves ? 2 * minor - 2 * major : 2 * minor;
        if (flat) {
            ++x;
            if (moves) y += step;
        } else {
            ++y;
            if (moves) x += step;
        }
    }
    return out;
}

// The points that lie on the visible screen, in lit()'s row-major order.
inline pixels visible(const std::vector<point>& pts, unsigned w = 1600, unsigned h = 1280) {
    pixels out;
    for (const point& p : pts) {
        if (p.x >= 0 && p.y >= 0 && static_cast<unsigned>(p.x) < w && static_cast<unsigned>(p.y) < h) {
            out.emplace_back(static_cast<unsigned>(p.x), static_cast<unsigned>(p.y));
        }
    }
    std::sort(out.begin(), out.end(), [](const pixel& a, const pixel& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

inline pixels line_pixels(int x1, int y1, int x2, int y2) { return visible(midpoint_line(x1, y1, x2, y2)); }

inline std::vector<point> keep(const std::vector<point>& pts, const std::function<bool(const point&)>& f) {
    std::vector<point> out;
    for (const point& p : pts) {
        if (f(p)) out.push_back(p);
    }
    return out;
}

// A line's two end points, as the tables of cases give them.
struct segment {
    int x1, y1, x2, y2;
};

inline std::ostream& operator<<(std::ostream& os, const segment& s) {
    return os << "(" << s.x1 << "," << s.y1 << ")-(" << s.x2 << "," << s.y2 << ")";
}

inline std::ostream& operator<<(std::ostream& os, const point& p) { return os << "(" << p.x << "," << p.y << ")"; }

class lines_test : public driver_test {
protected:
    void SetUp() override {
        ASSERT_EQ(open(4), 0);
        whole_screen();
    }

    void line(int x1, int y1, int x2, int y2) { call("drv_line", {x1, y1, x2, y2}); }
    void window(int x1, int y1, int x2, int y2) { call("drv_set_window", {x1, y1, x2, y2}); }
    void offset(int x, int y) { call("drv_set_offset", {x, y}); }
    void xor_mode() { call("drv_set_xor_mode"); }
    void color(int c) { call("drv_set_color", {c}); }

    // The banks selected through register 0x20, in order, since the trace
    // was last cleared.
    std::vector<unsigned> banks_selected() {
        std::vector<unsigned> out;
        for (const pc::port_event& e : board().port_trace()) {
            if (e.kind == pc::port_event::out16 && e.port == 0x3B0 && (e.value & 0xFF) == 0x20) {
                out.push_back(e.value >> 8);
            }
        }
        return out;
    }
};

} // namespace vuv::test
