#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <cstring>
#include <string>

#include "pc/io_bus.h"
#include "pc/memory.h"
#include "pc/vuv_board.h"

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

TEST(memory, raw_access_bypasses_the_window) {
    pc::memory m;
    fake_window w;
    m.attach_window(&w);
    m.raw_write8(0xB0010, 0x77);
    EXPECT_EQ(m.raw_read8(0xB0010), 0x77);
    EXPECT_TRUE(w.writes.empty());
    EXPECT_TRUE(w.reads.empty());
}

// A window device that maps no bytes sees every byte of a word or a block
// move on its own, lowest address first, and nothing outside the window.
TEST(memory, a_device_window_gets_words_and_block_moves_byte_by_byte) {
    pc::memory m;
    fake_window w;
    m.attach_window(&w);
    m.write16(0xB000, 0x3FFF, 0xCDAB);
    m.fill16(0xB000, 0x7FFE, 0x2211, 2);   // the second word lies past the window
    m.move8(0xB000, 0x0100, 0x1000, 0, 2);
    const std::vector<std::pair<uint16_t, uint8_t>> want = {
        {0x3FFF, 0xAB}, {0x4000, 0xCD}, {0x7FFE, 0x11}, {0x7FFF, 0x22}, {0x0100, 0}, {0x0101, 0}};
    EXPECT_EQ(w.writes, want);
    EXPECT_EQ(m.raw_read8(0xB8000), 0x11);
    EXPECT_EQ(m.raw_read8(0xB8001), 0x22);
}

// A memory with the board's window over banks 5 and 6 and recognisable
// bytes everywhere, to run one access two ways and compare the outcome.
struct rig {
    pc::memory m;
    pc::vuv_board b;
    explicit rig(bool text = false) {
        m.attach_window(&b);
        b.set_reg(0x32, text ? 0x00 : 0x80);
        b.set_reg(0x20, 5);
        for (uint32_t i = 0; i < pc::memory::size; ++i) m.raw_write8(i, static_cast<uint8_t>(i * 7 + (i >> 9)));
        for (unsigned bank : {5u, 6u})
            for (unsigned o = 0; o < pc::vuv_board::bank_size; ++o) b.set_bank_byte(bank, o, static_cast<uint8_t>(o ^ bank));
        b.reset_counters();
    }
};

void expect_same(rig& got, rig& want) {
    EXPECT_EQ(std::memcmp(got.m.ram_data(), want.m.ram_data(), pc::memory::size), 0) << "RAM differs";
    for (unsigned bank : {5u, 6u})
        for (unsigned o = 0; o < pc::vuv_board::bank_size; ++o)
            if (got.b.bank_byte(bank, o) != want.b.bank_byte(bank, o)) {
                ADD_FAILURE() << "bank " << bank << " offset " << o << " differs";
                return;
            }
    for (unsigned o = 0; o < pc::vuv_board::text_size; ++o)
        if (got.b.text_byte(o) != want.b.text_byte(o)) {
            ADD_FAILURE() << "text byte " << o << " differs";
            return;
        }
    EXPECT_EQ(got.b.counters().window_read_bytes, want.b.counters().window_read_bytes);
    EXPECT_EQ(got.b.counters().window_write_bytes, want.b.counters().window_write_bytes);
    EXPECT_EQ(got.m.ram_accesses(), want.m.ram_accesses());
}

// Block moves and words are done in whole runs where they can be, and a
// read-modify-write in one look at the page map; each must leave every byte
// and every count as the same bytes moved one at a time.
TEST(memory, block_moves_and_words_match_byte_accesses) {
    struct seg_off { uint16_t seg, off; };
    struct block_case {
        const char* what;
        seg_off dst, src;
        uint16_t count;
        bool text = false;
    };
    const block_case moves[] = {
        {"plain RAM", {0x1000, 0}, {0x2000, 0x10}, 300},
        {"across a page of the map", {0x1000, 0}, {0x13FF, 0x0008}, 64},
        {"source offset wraps in its segment", {0x1000, 0}, {0x3000, 0xFFF0}, 40},
        {"destination offset wraps in its segment", {0x4000, 0xFFFE}, {0x2000, 0}, 10},
        {"overlap ahead repeats the first bytes", {0x5000, 0x0003}, {0x5000, 0}, 50},
        {"overlap behind", {0x5000, 0}, {0x5000, 0x0003}, 50},
        {"window across its halves to RAM", {0x1000, 0}, {0xB000, 0x3FF0}, 64},
        {"RAM to the end of the window and beyond", {0xB000, 0x7FF8}, {0x2000, 0}, 16},
        {"window to window", {0xB000, 0x4000}, {0xB000, 0x0000}, 0x100},
        {"text memory", {0xB000, 0x0F00}, {0xB000, 0x3FF8}, 0x20, true},
        {"across the top of the megabyte", {0x1000, 0}, {0xFFFF, 0x0008}, 16},
        {"nothing", {0x1000, 0}, {0x2000, 0}, 0},
    };
    for (const block_case& c : moves) {
        SCOPED_TRACE(std::string("move8: ") + c.what);
        rig got(c.text), want(c.text);
        got.m.move8(c.dst.seg, c.dst.off, c.src.seg, c.src.off, c.count);
        for (uint16_t i = 0; i < c.count; ++i) {
            const auto d = static_cast<uint16_t>(c.dst.off + i), s = static_cast<uint16_t>(c.src.off + i);
            want.m.write8(c.dst.seg, d, want.m.read8(c.src.seg, s));
        }
        expect_same(got, want);
    }

    const block_case fills[] = {
        {"plain RAM", {0x1000, 0x0001}, {}, 500},
        {"across a page of the map", {0x13FF, 0x000B}, {}, 8},
        {"a word across the segment's end", {0x4000, 0xFFFD}, {}, 4},
        {"the whole window", {0xB000, 0}, {}, 0x4000},
        {"past the window's end", {0xB000, 0x7FFC}, {}, 6},
        {"text memory", {0xB000, 0}, {}, 2000, true},
    };
    for (const block_case& c : fills) {
        SCOPED_TRACE(std::string("fill16: ") + c.what);
        rig got(c.text), want(c.text);
        got.m.fill16(c.dst.seg, c.dst.off, 0x0720, c.count);
        for (uint16_t i = 0; i < c.count; ++i) {
            const auto d = static_cast<uint16_t>(c.dst.off + 2 * i);
            want.m.write8(c.dst.seg, d, 0x20);
            want.m.write8(c.dst.seg, static_cast<uint16_t>(d + 1), 0x07);
        }
        expect_same(got, want);
    }

    // A byte read and written back in one operation: the same byte and the
    // same counts as a read and then a write.
    const block_case modifies[] = {
        {"plain RAM", {0x1000, 0x0001}, {}, 1},
        {"the window's first half", {0xB000, 0x3FFF}, {}, 1},
        {"the window's second half", {0xB000, 0x4000}, {}, 1},
        {"past the window's end", {0xB000, 0x8000}, {}, 1},
        {"text memory", {0xB000, 0x0F01}, {}, 1, true},
        {"across the top of the megabyte", {0xFFFF, 0x0010}, {}, 1},
    };
    for (const block_case& c : modifies) {
        SCOPED_TRACE(std::string("modify8: ") + c.what);
        rig got(c.text), want(c.text);
        got.m.modify8(pc::memory::linear(c.dst.seg, c.dst.off), [](uint8_t b) { return static_cast<uint8_t>(b ^ 0x3C); });
        want.m.write8(c.dst.seg, c.dst.off, static_cast<uint8_t>(want.m.read8(c.dst.seg, c.dst.off) ^ 0x3C));
        expect_same(got, want);
    }

    const seg_off words[] = {{0x13FF, 0x000F}, {0xB000, 0x3FFF}, {0xB000, 0x7FFF}, {0x2000, 0xFFFF}, {0xFFFF, 0x000F}};
    for (const seg_off& w : words) {
        SCOPED_TRACE("word at " + std::to_string(w.seg) + ":" + std::to_string(w.off));
        rig got, want;
        const uint16_t was = got.m.read16(w.seg, w.off);
        got.m.write16(w.seg, w.off, 0xA55A);
        const auto hi_off = static_cast<uint16_t>(w.off + 1);
        const uint16_t want_was =
            static_cast<uint16_t>(want.m.read8(w.seg, w.off) | (want.m.read8(w.seg, hi_off) << 8));
        want.m.write8(w.seg, w.off, 0x5A);
        want.m.write8(w.seg, hi_off, 0xA5);
        EXPECT_EQ(was, want_was);
        expect_same(got, want);
    }
}

// A bank selection moves the pages the window shows: a block move and a
// byte after it land in the banks selected at the time.
TEST(memory, the_window_pages_follow_the_bank_selection) {
    rig r;
    r.m.fill16(0xB000, 0x3FFE, 0, 2);
    EXPECT_EQ(r.b.bank_byte(5, 0x3FFF), 0);
    EXPECT_EQ(r.b.bank_byte(6, 0), 0);
    EXPECT_EQ(r.b.bank_byte(6, 2), 2 ^ 6) << "one word too many";
    r.b.set_reg(0x20, 0x10);
    r.m.write8(0xB000, 0x4002, 0x99);
    EXPECT_EQ(r.b.bank_byte(0x11, 2), 0x99);
    EXPECT_EQ(r.b.bank_byte(6, 2), 2 ^ 6);
    EXPECT_EQ(r.b.counters().window_write_bytes, 5u);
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

    // A device attached over part of the range answers there until it is
    // detached; the one beneath answers again.
    fake_ports overlay;
    bus.attach(0x3B8, 0x3B8, &overlay);
    bus.out8(0x3B8, 7);
    EXPECT_EQ(overlay.last_port, 0x3B8);
    EXPECT_EQ(dev.last_port, 0x3B0);
    bus.detach(&overlay);
    bus.out8(0x3B8, 7);
    EXPECT_EQ(dev.last_port, 0x3B8);

    bus.detach(&dev);
    EXPECT_EQ(bus.in8(0x3B0), 0xFF);
    EXPECT_EQ(bus.device(0x3B0), nullptr);
}

} // namespace
