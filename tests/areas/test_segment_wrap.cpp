// Host buffers that run into the end of their segment: the driver reads
// them as a real-mode CPU steps a far pointer, the offset wrapping to 0000
// of the same segment. Each buffer is drawn once from a plain place and
// once split across the segment's end; the two pictures must be the same.
#include "tests/support/driver_test.h"

namespace vuv::test {
namespace {

// A segment of free DOS memory, far from the host's and the driver's blocks.
constexpr uint16_t seg = 0x6000;

struct wrap_case {
    const char* name;
    unsigned slot;
    std::vector<uint8_t> bytes;   // the buffer as the driver must read it
    uint16_t split_at;            // offset of its first byte in the split copy
    std::vector<uint16_t> (*words)(uint16_t off);
};

std::vector<uint8_t> pairs(std::initializer_list<int> v) {
    std::vector<uint8_t> out;
    for (int w : v) {
        out.push_back(static_cast<uint8_t>(w));
        out.push_back(static_cast<uint8_t>(w >> 8));
    }
    return out;
}

std::vector<uint8_t> image_bytes(unsigned n) {
    std::vector<uint8_t> out(n);
    for (unsigned i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(0x81 ^ (i * 37));
    return out;
}

class segment_wrap : public driver_test {};

TEST_F(segment_wrap, every_host_buffer_wraps_inside_its_segment) {
    const std::vector<uint8_t> list = pairs({300, 300, 10, 0, 20, 5, 30, 10, 40, 15, 50, 20, 60, 25});
    const wrap_case cases[] = {
        // Pairs after the segment's end, and one pair split across it.
        {"point list", 27, list, 0xFFF0, [](uint16_t off) { return std::vector<uint16_t>{7, seg, off}; }},
        {"point list, a word across the end", 27, list, 0xFFF3,
         [](uint16_t off) { return std::vector<uint16_t>{7, seg, off}; }},
        // 16 rows of 2 bytes from FFF8: the last 12 rows come from 0000 on.
        {"raster image", 32, image_bytes(32), 0xFFF8,
         [](uint16_t off) { return std::vector<uint16_t>{seg, off, 16, 2, 0, 0, 0, 0, 0}; }},
        // A turned image is built from its source the same way.
        {"turned raster image", 32, image_bytes(32), 0xFFF8,
         [](uint16_t off) { return std::vector<uint16_t>{seg, off, 16, 2, 0, 0, 15, 15, 1}; }},
        {"length-prefixed string", 37, {5, 'W', 'R', 'A', 'P', 'S'}, 0xFFFD,
         [](uint16_t off) { return std::vector<uint16_t>{seg, off, 500, 500}; }},
        {"C string", 33, {'W', 'R', 'A', 'P', 'S', 0}, 0xFFFE,
         [](uint16_t off) { return std::vector<uint16_t>{20, seg, off, 500, 500}; }},
        {"sized string", 39, {5, 'W', 'R', 'A', 'P', 'S'}, 0xFFFF,
         [](uint16_t off) { return std::vector<uint16_t>{seg, off, 500, 500, 30}; }},
    };
    ASSERT_EQ(open(1), 0);
    whole_screen();
    call("drv_move_to", {300, 300});
    for (const wrap_case& c : cases) {
        call("drv_clear_rect", {0, 0, 1599, 1279});
        for (size_t i = 0; i < c.bytes.size(); ++i) m().mem.write8(seg, static_cast<uint16_t>(0x1000 + i), c.bytes[i]);
        host().call_raw(c.slot, c.words(0x1000));
        const std::vector<uint8_t> plain = board().picture();
        ASSERT_NE(nonzero(), 0u) << c.name << " draws nothing";

        call("drv_clear_rect", {0, 0, 1599, 1279});
        for (size_t i = 0; i < c.bytes.size(); ++i) {
            m().mem.write8(seg, static_cast<uint16_t>(c.split_at + i), c.bytes[i]);
            // Where a pointer normalised past the segment would read on.
            m().mem.write8(static_cast<uint16_t>(seg + 0x1000), static_cast<uint16_t>(i), 0xFF);
        }
        host().call_raw(c.slot, c.words(c.split_at));
        EXPECT_TRUE(board().picture() == plain) << c.name;
        for (size_t i = 0; i < c.bytes.size(); ++i) m().mem.write8(seg, static_cast<uint16_t>(c.split_at + i), 0);
    }
    EXPECT_TRUE(m().dos.chain_intact()) << m().dos.chain_summary();
}

} // namespace
} // namespace vuv::test
