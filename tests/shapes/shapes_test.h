// Shared fixture of the arc, oval and thick-line tests: an open session (a
// scale table for divisors up to 4) over the whole screen, and the ways a
// user looks at a shape: its picture, the lit runs of a row, the pixel the
// current position names, and the bytes of memory around the work buffer.
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/driver_test.h"

namespace vuv::test {

class shapes_test : public driver_test {
protected:
    void SetUp() override {
        ASSERT_EQ(open(4), 0);
        whole_screen();
    }

    // The lit runs of pixel row y between columns x0 and x1, as "21-24 30"
    // (a run of one pixel is written as its column alone).
    std::string runs(unsigned y, unsigned x0 = 0, unsigned x1 = 1599) const {
        std::string s;
        unsigned x = x0;
        while (x <= x1) {
            if (px(x, y) == 0) { ++x; continue; }
            unsigned start = x;
            while (x + 1 <= x1 && px(x + 1, y) != 0) ++x;
            if (!s.empty()) s += ' ';
            s += std::to_string(start);
            if (x != start) s += "-" + std::to_string(x);
            ++x;
        }
        return s;
    }

    static std::optional<std::pair<unsigned, unsigned>> at(unsigned x, unsigned y) { return std::make_pair(x, y); }

    // The picture as a list of lit pixels inside a rectangle, moved so that
    // (x, y) becomes (0, 0): two drawings at different places compare equal
    // when they are the same shape.
    std::vector<std::pair<int, int>> lit_in(unsigned x, unsigned y, unsigned w, unsigned h) const {
        std::vector<std::pair<int, int>> out;
        for (unsigned r = 0; r < h; ++r)
            for (unsigned c = 0; c < w; ++c)
                if (px(x + c, y + r) != 0) out.emplace_back(static_cast<int>(c), static_cast<int>(r));
        return out;
    }

    // Blanks the visible picture without a driver call.
    void blank() {
        for (unsigned y = 0; y < board().height(); ++y)
            for (unsigned x = 0; x < board().width(); ++x) board().set_pixel(x, y, 0);
    }

    uint16_t work_buffer_seg() { return call("drv_get_work_buffer").dx; }

    // Raw bytes of simulated memory, untouched by the board's window.
    std::vector<uint8_t> memory(uint32_t lin, uint32_t n) {
        std::vector<uint8_t> v(n);
        for (uint32_t i = 0; i < n; ++i) v[i] = m().mem.raw_read8(lin + i);
        return v;
    }
};

} // namespace vuv::test
