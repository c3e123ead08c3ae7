#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "pc/io_bus.h"
#include "pc/memory.h"

namespace {

// A window that answers with the low byte of the offset and remembers writes.
struct fake_window : pc::window_device {
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    std::vector<uint16_t> reads;
    uint8_t window_read(uint16_t offset) override {
        reads.push_back(offset);
        return static_cast<uint8_t>(offset ^ 0x5A);
    }
    void window_write(uint16_t offset, uint8_t value) override { writes.emplace_back(offset, value); }
};

TEST(memory, addresses_wrap_at_20_bits) {
    pc::memory m;
    m.write8(0xFFFF, 0x0010, 0x11);  // FFFF:0010 is linear 0 on an 8086
    EXPECT_EQ(m.raw_read8(0x00000), 0x11);
    m.write16(0xFFFFFu, 0xBBAA);     // the high byte wraps to linear 0
    EXPECT_EQ(m.raw_read8(0xFFFFF), 0xAA);
    EXPECT_EQ(m.raw_read8(0x00000), 0xBB);
    EXPECT_EQ(m.read16(0xFFFFFu), 0xBBAA);
}

TEST(memory, word_by_segment_wraps_within_the_segment) {
    pc::memory m;
    m.write16(0x2000, 0xFFFF, 0x1234);
    EXPECT_EQ(m.raw_read8(0x2FFFF), 0x34);
    EXPECT_EQ(m.raw_read8(0x20000), 0x12);  // not 0x30000
    EXPECT_EQ(m.raw_read8(0x30000), 0x00);
    EXPECT_EQ(m.read16(0x2000, 0xFFFF), 0x1234);
}

TEST(memory, only_b000_to_b7ff_goes_to_the_window) {
    pc::memory m;
    fake_window w;
    m.attach_window(&w);
    m.write8(0xB000, 0x0000, 1);
    m.write8(0xB000, 0x7FFF, 2);
    m.write8(0xB800, 0x0000, 3);  // colour text buffer is ordinary RAM
    m.write8(0xAFFF, 0x000F, 4);
    ASSERT_EQ(w.writes.size(), 2u);
    EXPECT_EQ(w.writes[0], std::make_pair(uint16_t{0x0000}, uint8_t{1}));
    EXPECT_EQ(w.writes[1], std::make_pair(uint16_t{0x7FFF}, uint8_t{2}));
    EXPECT_EQ(m.raw_read8(0xB8000), 3);
    EXPECT_EQ(m.raw_read8(0xAFFFF), 4);
    EXPECT_EQ(m.raw_read8(0xB0000), 0) << "window writes must not land in RAM";

    EXPECT_EQ(m.read8(0xB7FFFu), static_cast<uint8_t>(0x7FFF ^ 0x5A));
    EXPECT_EQ(m.read16(0xB000, 0x1234), ((0x1234 ^ 0x5A) & 0xFF) | (((0x1235 ^ 0x5A) & 0xFF) << 8));
    EXPECT_EQ(m.read8(0xB8000u), 3);
}

TEST(memory, raw_access_bypasses_window_and_observer) {
    pc::memory m;
    fake_window w;
    m.attach_window(&w);
    unsigned seen = 0;
    m.set_write_observer([&](uint32_t, uint8_t) { ++seen; });
    m.raw_write8(0xB0010, 0x77);
    EXPECT_EQ(m.raw_read8(0xB0010), 0x77);
    EXPECT_TRUE(w.writes.empty());
    EXPECT_TRUE(w.reads.empty());
    EXPECT_EQ(seen, 0u);
}

TEST(memory, observer_sees_every_byte_written_including_the_window) {
    pc::memory m;
    fake_window w;
    m.attach_window(&w);
    std::vector<std::pair<uint32_t, uint8_t>> seen;
    m.set_write_observer([&](uint32_t lin, uint8_t v) { seen.emplace_back(lin, v); });
    m.write16(0x1000, 0xFFFF, 0xCDAB);
    m.write8(0xB000, 0x0004, 0x99);
    const std::vector<std::pair<uint32_t, uint8_t>> want = {
        {0x1FFFF, 0xAB}, {0x10000, 0xCD}, {0xB0004, 0x99}};
    EXPECT_EQ(seen, want);
    EXPECT_EQ(w.writes.size(), 1u);
}

struct fake_ports : pc::port_device {
    uint16_t last_port = 0, last_value = 0;
    uint8_t in8(uint16_t port) override { return static_cast<uint8_t>(port); }
    void out8(uint16_t port, uint8_t v) override { last_port = port; last_value = v; }
    uint16_t in16(uint16_t port) override { return static_cast<uint16_t>(port + 0x1000); }
    void out16(uint16_t port, uint16_t v) override { last_port = port; last_value = v; }
};

TEST(io_bus, unclaimed_ports_float_and_claimed_ports_reach_their_device) {
    pc::io_bus bus;
    fake_ports dev;
    bus.attach(0x3B0, 0x3BF, &dev);
    EXPECT_EQ(bus.in8(0x3AF), 0xFF);
    EXPECT_EQ(bus.in16(0x3C0), 0xFFFF);
    bus.out8(0x3C0, 1);  // nobody answers; must not reach the device
    EXPECT_EQ(dev.last_port, 0);

    EXPECT_EQ(bus.in8(0x3B0), 0xB0);
    EXPECT_EQ(bus.in8(0x3BF), 0xBF);
    EXPECT_EQ(bus.in16(0x3B4), 0x13B4);
    bus.out16(0x3B0, 0x1234);
    EXPECT_EQ(dev.last_port, 0x3B0);
    EXPECT_EQ(dev.last_value, 0x1234);

    bus.detach(&dev);
    EXPECT_EQ(bus.in8(0x3B0), 0xFF);
}

} // namespace
