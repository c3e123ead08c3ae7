// Shared fixture of the area tests: an open session over the whole screen
// (world units are pixels), the write guard watching every call, and a few
// ways of looking at what a user sees.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/driver_test.h"

namespace vuv::test {

// What one call cost the board: banks selected, window bytes read and
// written.
struct cost {
    uint64_t banks, reads, writes;
    bool operator==(const cost&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const cost& c) {
    return os << "{banks " << c.banks << ", reads " << c.reads << ", writes " << c.writes << "}";
}

class areas_test : public driver_test {
protected:
    cost measure(const std::string& slot, const std::vector<host::arg>& args = {}) {
        board().reset_counters();
        call(slot, args);
        const auto& c = board().counters();
        return cost{c.bank_selects, c.window_read_bytes, c.window_write_bytes};
    }

    void SetUp() override { start(); }

    // A fresh machine, an open session over the whole screen, the guard on.
    void start(pc::machine_config cfg = {}, uint16_t max_divisor = 4) {
        reset(cfg);
        watch();
        ASSERT_EQ(open(max_divisor), 0);
        whole_screen();
    }

    // The guard learns the driver's DOS blocks as it takes them, and each
    // call's output pointers from the host.
    void watch() { guard_on(); }

    void TearDown() override { expect_no_stray_writes(); }

    // A varied picture, every value 0..15 in every 16-pixel run, different
    // on every row, so that a shifted or wrapped copy cannot pass.
    static uint8_t pattern(unsigned x, unsigned y) {
        return static_cast<uint8_t>((x * 7 + y * 5 + (x / 16) * 3 + (y / 7)) & 15);
    }
    void paint(unsigned x, unsigned y, unsigned w, unsigned h) {
        for (unsigned r = 0; r < h; ++r)
            for (unsigned c = 0; c < w; ++c) board().set_pixel(x + c, y + r, pattern(x + c, y + r));
    }

    std::vector<uint8_t> picture() const { return const_cast<areas_test*>(this)->board().picture(); }

    // Every byte of every plane, also the columns and rows the board never
    // shows: what a wrap onto other rows or planes would change.
    std::vector<uint8_t> planes() {
        std::vector<uint8_t> out;
        out.reserve(4u * 32 * 16384);
        for (unsigned bank = 0; bank < 0x80; ++bank)
            for (unsigned off = 0; off < 16384; ++off) out.push_back(board().bank_byte(bank, off));
        return out;
    }

    uint16_t work_seg() { return call("drv_get_work_buffer").dx; }

    std::vector<uint8_t> linear_bytes(uint32_t begin, uint32_t count) {
        std::vector<uint8_t> out(count);
        for (uint32_t i = 0; i < count; ++i) out[i] = m().mem.raw_read8(begin + i);
        return out;
    }
    // The interrupt vector table and the BIOS data area above it.
    std::vector<uint8_t> low_memory() { return linear_bytes(0, 0x600); }

    // Is the drawing mode 0 (set)? A pixel far from everything is filled
    // twice with the current colour: set leaves it lit, XOR clears it.
    bool mode_is_set() {
        board().set_pixel(1590, 1270, 0);
        call("drv_fill_rect", {1590, 1270, 1590, 1270});
        call("drv_fill_rect", {1590, 1270, 1590, 1270});
        const bool lit = px(1590, 1270) != 0;
        board().set_pixel(1590, 1270, 0);
        return lit;
    }

    // Indices of the visible pixels that differ between two pictures.
    static std::vector<std::pair<unsigned, unsigned>> changed(const std::vector<uint8_t>& a,
                                                              const std::vector<uint8_t>& b,
                                                              unsigned width = 1600) {
        std::vector<std::pair<unsigned, unsigned>> out;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (a[i] != b[i]) out.emplace_back(static_cast<unsigned>(i % width), static_cast<unsigned>(i / width));
        return out;
    }
};

} // namespace vuv::test
