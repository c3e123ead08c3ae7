#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/machine.h"
#include "vuv/values.h"

namespace {

class board_test : public ::testing::Test {
public:
    pc::machine m;
    pc::vuv_board& b = m.board;

    void write_reg(uint8_t index, uint8_t value) {
        m.io.out16(0x3B0, static_cast<uint16_t>(index | (value << 8)));
    }
    void graphics_on() { write_reg(0x32, 0x80); }
};

TEST_F(board_test, sixteen_bit_write_sets_index_and_register) {
    write_reg(0x33, 0x5C);
    EXPECT_EQ(b.reg(0x33), 0x5C);
    EXPECT_EQ(b.index(), 0x33);
    EXPECT_EQ(m.io.in8(0x3B0), 0x33) << "0x3B0 reads back the index last written";
    EXPECT_EQ(m.io.in8(0x3B1), 0x5C);
    EXPECT_EQ(m.io.in16(0x3B0), 0x5C33);

    // Index by 8-bit write, value through 0x3B1: the same register file.
    m.io.out8(0x3B0, 0x21);
    m.io.out8(0x3B1, 0xA5);
    EXPECT_EQ(b.reg(0x21), 0xA5);
    EXPECT_EQ(b.reg(0x33), 0x5C);
    EXPECT_EQ(m.io.in16(0x3B0), 0xA521);
}

TEST_F(board_test, mode_control_and_configuration_ports) {
    EXPECT_EQ(m.io.in8(0x3B8), 0x08);
    m.io.out8(0x3B8, 0x88);
    m.io.out8(0x3BF, 0x03);
    EXPECT_EQ(m.io.in8(0x3B8), 0x88);
    EXPECT_EQ(m.io.in8(0x3BF), 0x03);
    EXPECT_EQ(b.mode_control(), 0x88);
    EXPECT_EQ(b.config(), 0x03);
    EXPECT_EQ(m.io.in8(0x3B5), 0xFF) << "an undecoded port of the board floats";
}

TEST_F(board_test, window_halves_show_selected_bank_and_the_next) {
    graphics_on();
    struct bank_case { uint8_t reg; uint8_t bank; uint16_t offset; unsigned want_bank; unsigned want_off; };
    const bank_case cases[] = {
        {0x20, 0x05, 0x0000, 0x05, 0x0000},
        {0x20, 0x05, 0x3FFF, 0x05, 0x3FFF},
        {0x20, 0x05, 0x4000, 0x06, 0x0000},
        {0x20, 0x05, 0x7FFF, 0x06, 0x3FFF},
        {0x22, 0x3F, 0x4001, 0x40, 0x0001},
        {0x20, 0xFF, 0x3FFF, 0xFF, 0x3FFF},
        {0x22, 0xFF, 0x4000, 0x00, 0x0000},  // bank numbers wrap at 256
    };
    uint8_t v = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE("reg " + std::to_string(c.reg) + " bank " + std::to_string(c.bank) + " offset " +
                     std::to_string(c.offset));
        write_reg(c.reg, c.bank);
        m.mem.write8(0xB000, c.offset, v);
        EXPECT_EQ(b.bank_byte(c.want_bank, c.want_off), v);
        b.set_bank_byte(c.want_bank, c.want_off, static_cast<uint8_t>(v + 100));
        EXPECT_EQ(m.mem.read8(0xB000, c.offset), v + 100);
        ++v;
    }
}

TEST_F(board_test, text_memory_is_shown_while_register_32_bit_7_is_clear) {
    write_reg(0x32, 0x40);  // bit 6 alone is not graphics
    write_reg(0x20, 0x00);
    m.mem.write16(0xB000, 0, 0x0741);  // 'A', grey on black
    EXPECT_EQ(b.text_byte(0), 'A');
    EXPECT_EQ(b.text_byte(1), 0x07);
    EXPECT_EQ(b.bank_byte(0, 0), 0) << "text writes must not reach plane memory";

    graphics_on();
    EXPECT_EQ(m.mem.read8(0xB000, 0), 0) << "graphics shows bank 0";
    m.mem.write8(0xB000, 0, 0xFF);
    EXPECT_EQ(b.text_byte(0), 'A');

    write_reg(0x32, 0x00);
    EXPECT_EQ(m.mem.read16(0xB000, 0), 0x0741);
    m.mem.write8(0xB000, 0x7FFF, 0x42);
    EXPECT_EQ(b.text_byte(0x7FFF), 0x42) << "the whole 32 KB window is text memory";
}

// The window is re-pointed whenever what it shows changes; each way of
// changing it must leave memory reaching the bytes the registers name.
TEST_F(board_test, window_follows_every_change_of_what_it_shows) {
    struct step { const char* what; void (*change)(board_test&); unsigned bank; bool text; };
    const step steps[] = {
        {"bank chosen in text mode, then graphics", [](board_test& t) { t.write_reg(0x20, 0x09); t.graphics_on(); }, 0x09, false},
        {"8-bit index, then value", [](board_test& t) { t.m.io.out8(0x3B0, 0x22); t.m.io.out8(0x3B1, 0x31); }, 0x31, false},
        {"register 0x32 bit 6 alone keeps graphics", [](board_test& t) { t.write_reg(0x32, 0xC0); }, 0x31, false},
        {"back to text", [](board_test& t) { t.write_reg(0x32, 0x40); }, 0, true},
        {"a bank chosen in text mode changes nothing", [](board_test& t) { t.write_reg(0x20, 0x44); }, 0, true},
        {"inspection setter, graphics", [](board_test& t) { t.b.set_reg(0x32, 0x80); }, 0x44, false},
        {"inspection setter, bank", [](board_test& t) { t.b.set_reg(0x20, 0x7F); }, 0x7F, false},
    };
    uint8_t v = 0x10;
    for (const step& st : steps) {
        SCOPED_TRACE(st.what);
        st.change(*this);
        m.mem.write8(0xB000, 0x0123, v);
        m.mem.write8(0xB000, 0x4123, static_cast<uint8_t>(v + 1));
        if (st.text) {
            EXPECT_EQ(b.text_byte(0x0123), v);
            EXPECT_EQ(b.text_byte(0x4123), v + 1);
        } else {
            EXPECT_EQ(b.bank_byte(st.bank, 0x0123), v);
            EXPECT_EQ(b.bank_byte((st.bank + 1) & 0xFF, 0x0123), v + 1);
        }
        EXPECT_EQ(m.mem.read8(0xB000, 0x0123), v);
        v = static_cast<uint8_t>(v + 2);
    }
}

// Another window device attached in the board's place: whatever the board
// is told afterwards, the window stays that device's.
TEST_F(board_test, a_window_taken_over_stays_with_its_new_device) {
    struct recorder : pc::window_device {
        unsigned writes = 0;
        uint8_t window_read(uint16_t) override { return 0x77; }
        void window_write(uint16_t, uint8_t) override { ++writes; }
    } other;
    graphics_on();
    m.mem.attach_window(&other);
    write_reg(0x20, 0x05);
    write_reg(0x32, 0x00);
    graphics_on();
    m.mem.write8(0xB000, 0x10, 1);
    EXPECT_EQ(other.writes, 1u);
    EXPECT_EQ(m.mem.read8(0xB000, 0x4010), 0x77);
    EXPECT_EQ(b.bank_byte(5, 0x10), 0);
    EXPECT_EQ(b.counters().window_write_bytes, 0u);

    m.mem.attach_window(&b);
    m.mem.write8(0xB000, 0x10, 2);
    EXPECT_EQ(b.bank_byte(5, 0x10), 2) << "back with the board, the window shows its bank again";
}

TEST_F(board_test, text_screen_lists_25_lines_of_80_characters) {
    const char* hello = "HELLO";
    for (unsigned i = 0; hello[i]; ++i) m.mem.write16(0xB000, static_cast<uint16_t>(2 * (80 + i)), 0x0700 | hello[i]);
    m.mem.write16(0xB000, 2 * (80 + 5), 0x0701);  // control character
    const std::string s = b.text_screen();
    ASSERT_EQ(s.size(), 25u * 81u);
    EXPECT_EQ(s.substr(81, 7), "HELLO  ");
    EXPECT_EQ(s[80], '\n');
    EXPECT_EQ(s.back(), '\n');
}

TEST_F(board_test, counters_cost_each_access_once) {
    b.reset_counters();
    write_reg(0x20, 3);        // 16-bit write: one port write, one bank select
    m.io.out8(0x3B0, 0x22);    // 8-bit: index ...
    m.io.out8(0x3B1, 4);       // ... and value: a second bank select
    write_reg(0x21, 0);        // not a bank register
    m.io.in16(0x3B0);
    m.io.in8(0x3B8);
    m.io.in8(0x3C0);           // not the board's port
    EXPECT_EQ(b.counters().port_writes, 4u);
    EXPECT_EQ(b.counters().port_reads, 2u);
    EXPECT_EQ(b.counters().bank_selects, 2u);
    EXPECT_EQ(b.window_bank(), 4);

    graphics_on();
    m.mem.write16(0xB000, 0x10, 0xFFFF);
    m.mem.read8(0xB000, 0x10);
    m.mem.write8(0xB800, 0x10, 1);  // not the window
    EXPECT_EQ(b.counters().window_write_bytes, 2u);
    EXPECT_EQ(b.counters().window_read_bytes, 1u);
    // A word across the end of the window: one byte in it, one in RAM.
    m.mem.write16(0xB000, 0x7FFF, 0x1234);
    (void)m.mem.read16(0xB000, 0x7FFF);
    EXPECT_EQ(b.counters().window_write_bytes, 3u);
    EXPECT_EQ(b.counters().window_read_bytes, 2u);
    // Block moves cost what their bytes cost.
    m.mem.fill16(0xB000, 0x3FFE, 0, 3);              // 6 bytes, across the halves
    m.mem.move8(0x1000, 0, 0xB000, 0x7FFC, 8);        // 4 from the window, 4 from RAM
    EXPECT_EQ(b.counters().window_write_bytes, 9u);
    EXPECT_EQ(b.counters().window_read_bytes, 6u);

    // Inspection is free.
    (void)b.bank_byte(4, 0x10);
    (void)b.picture();
    b.set_reg(0x20, 9);
    EXPECT_EQ(b.counters().bank_selects, 2u);
    EXPECT_EQ(b.counters().port_writes, 5u);
    EXPECT_EQ(b.window_bank(), 9) << "set_reg moves the window without cost";
}

TEST_F(board_test, port_trace_records_each_access_in_order) {
    b.set_port_trace(true);
    m.io.in8(0x3B0);
    m.io.out16(0x3B0, 0x0520);
    m.io.in16(0x3B0);
    m.io.out8(0x3B8, 0x80);
    const std::vector<pc::port_event> want = {
        {pc::port_event::in8, 0x3B0, 0x00},
        {pc::port_event::out16, 0x3B0, 0x0520},
        {pc::port_event::in16, 0x3B0, 0x0520},
        {pc::port_event::out8, 0x3B8, 0x80},
    };
    EXPECT_EQ(b.port_trace(), want);
}

TEST_F(board_test, pixel_value_combines_the_four_plane_bits) {
    // Pixel (1599, 1279): bank 19 of each plane, offset 0x3FC7, bit 0.
    b.set_bank_byte(0x00 + 19, 0x3FC7, 0x01);  // plane 0: value 8
    b.set_bank_byte(0x40 + 19, 0x3FC7, 0x01);  // plane 2: value 2
    EXPECT_EQ(b.pixel(1599, 1279), 10);
    EXPECT_EQ(b.pixel(1598, 1279), 0);
    EXPECT_EQ(b.plane_byte(2, 1279, 199), 0x01);

    // And the other way round: (8, 64) is bank 1, offset 1, bit 7.
    b.set_pixel(8, 64, 0x5);  // planes 1 and 3
    EXPECT_EQ(b.bank_byte(0x01, 1), 0x00);
    EXPECT_EQ(b.bank_byte(0x21, 1), 0x80);
    EXPECT_EQ(b.bank_byte(0x41, 1), 0x00);
    EXPECT_EQ(b.bank_byte(0x61, 1), 0x80);
    EXPECT_EQ(b.pixel(8, 64), 5);

    const auto pic = b.picture();
    ASSERT_EQ(pic.size(), 1600u * 1280u);
    EXPECT_EQ(pic[1279u * 1600u + 1599u], 10);
    EXPECT_EQ(pic[64u * 1600u + 8u], 5);
}

TEST(board_geometry, picture_follows_the_device_settings) {
    pc::machine_config cfg;
    cfg.device.width = 16;
    cfg.device.height = 2050;  // beyond the 2048 rows a plane holds
    pc::machine m(cfg);
    EXPECT_EQ(m.board.width(), 16u);
    EXPECT_EQ(m.board.height(), 2050u);
    m.board.set_pixel(15, 2047, 15);
    const auto pic = m.board.picture();
    ASSERT_EQ(pic.size(), 16u * 2050u);
    EXPECT_EQ(pic[2047u * 16u + 15u], 15);
    EXPECT_EQ(pic[2048u * 16u + 15u], 0);
    EXPECT_EQ(pic[2049u * 16u + 15u], 0);
}

} // namespace

namespace {

std::vector<std::string> described(const pc::board_changes& c) {
    std::vector<std::string> out;
    for (const pc::row_change& r : c.rows)
        out.push_back("bank " + std::to_string(r.bank) + " row " + std::to_string(r.row) + " bytes " +
                      std::to_string(r.first) + ".." + std::to_string(r.last));
    for (const pc::row_change& r : c.text)
        out.push_back("text row " + std::to_string(r.row) + " bytes " + std::to_string(r.first) + ".." +
                      std::to_string(r.last));
    if (c.shown) out.push_back("shown");
    return out;
}

// Every way a byte reaches the board's memory is in the change record when
// it changes the byte, with the bank the window showed at the time (a shown
// one by its screen row, plane 0's bank) and its run of eight bytes, and the
// bytes where it is kept
// are the bytes the same writes leave where it is not.
TEST_F(board_test, the_change_record_names_every_row_changed_whichever_way) {
    struct case_t {
        const char* what;
        void (*write)(pc::machine&);
        std::vector<std::string> want;
    } cases[] = {
        {"a byte in the first half", [](pc::machine& m) { m.mem.write8(0xB000, 0x0105, 1); }, {"bank 7 row 1 bytes 0..7"}},
        {"a byte in the second half, bank after",
         [](pc::machine& m) { m.mem.write8(0xB000, 0x4000 + 0x3F00 + 0xFF, 1); }, {"bank 8 row 63 bytes 248..255"}},
        {"read-modify-write at two columns of a row, another bank between",
         [](pc::machine& m) {
             m.mem.modify8(0xB0010, [](uint8_t v) { return static_cast<uint8_t>(v | 1); });
             m.io.out16(0x3B0, 0x3022);
             m.mem.modify8(0xB0020, [](uint8_t v) { return static_cast<uint8_t>(v | 1); });
             m.io.out16(0x3B0, 0x0720);
             m.mem.modify8(0xB0003, [](uint8_t v) { return static_cast<uint8_t>(v | 1); });
         },
         {"bank 7 row 0 bytes 0..23", "bank 16 row 0 bytes 32..39"}},
        {"two planes of one screen row share its entry",
         [](pc::machine& m) {
             m.mem.write8(0xB000, 0x0003, 1);
             m.io.out16(0x3B0, 0x2720);   // plane 1's bank of the same rows
             m.mem.write8(0xB000, 0x0014, 1);
         },
         {"bank 7 row 0 bytes 0..23"}},
        {"a bank that is not shown, by itself",
         [](pc::machine& m) {
             m.io.out16(0x3B0, 0x9020);
             m.mem.write8(0xB000, 0x0105, 1);
         },
         {"bank 144 row 1 bytes 0..7"}},
        {"a word across two rows", [](pc::machine& m) { m.mem.write16(0xB000, 0x01FF, 0xFFFF); },
         {"bank 7 row 1 bytes 248..255", "bank 7 row 2 bytes 0..7"}},
        {"a block fill across the halves", [](pc::machine& m) { m.mem.fill16(0xB000, 0x3FFE, 0x0101, 2); },
         {"bank 7 row 63 bytes 248..255", "bank 8 row 0 bytes 0..7"}},
        {"a block move from RAM",
         [](pc::machine& m) {
             for (uint16_t k = 0; k < 3; ++k) m.mem.write8(0x1000, k, static_cast<uint8_t>(k + 1));
             m.mem.move8(0xB000, 0x0200, 0x1000, 0, 3);
         },
         {"bank 7 row 2 bytes 0..7"}},
        {"bytes written with the values they hold",
         [](pc::machine& m) {
             m.mem.write8(0xB000, 0x0105, 0);
             m.mem.modify8(0xB0010, [](uint8_t v) { return v; });
             m.mem.move8(0xB000, 0x0200, 0x1000, 0, 3);
             m.board.window_write(0x4101, 0);
             m.board.set_pixel(9, 65, 0);
         },
         {}},
        {"the emulated CPU's window", [](pc::machine& m) { m.board.window_write(0x4101, 1); }, {"bank 8 row 1 bytes 0..7"}},
        {"a test's pixel, in all four planes", [](pc::machine& m) { m.board.set_pixel(9, 65, 8); },
         {"bank 1 row 1 bytes 0..7"}},
        {"back to text, and a text cell",
         [](pc::machine& m) {
             m.io.out16(0x3B0, 0x0032);
             m.mem.write16(0xB000, 160, 0x1F41);
         },
         {"text row 0 bytes 160..167", "shown"}},
        {"a bank selection alone", [](pc::machine& m) { m.io.out16(0x3B0, 0x0920); }, {}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        pc::machine plain, kept;
        for (pc::machine* x : {&plain, &kept}) {
            x->io.out16(0x3B0, 0x8032);
            x->io.out16(0x3B0, 0x0720);
        }
        kept.board.record_changes(true);
        c.write(plain);
        c.write(kept);
        pc::board_changes got;
        kept.board.take_changes(got);
        EXPECT_EQ(described(got), c.want);
        kept.board.take_changes(got);
        EXPECT_TRUE(got.empty()) << "taking the record starts it afresh";
        for (unsigned bank : {1u, 7u, 8u, 33u, 39u, 48u, 65u, 97u, 144u})
            for (unsigned o = 0; o < pc::vuv_board::bank_size; ++o)
                ASSERT_EQ(kept.board.bank_byte(bank, o), plain.board.bank_byte(bank, o)) << bank << ":" << o;
        EXPECT_EQ(kept.board.text_byte(160), plain.board.text_byte(160));
        EXPECT_EQ(kept.board.counters().window_write_bytes, plain.board.counters().window_write_bytes);
        EXPECT_EQ(kept.board.counters().window_read_bytes, plain.board.counters().window_read_bytes);
        plain.board.take_changes(got);
        EXPECT_TRUE(got.empty()) << "a record not kept stays empty";
    }
}

// The record's account of the shown picture: each position of the four
// planes that differs from when the record was last taken, once, with its
// planes before and after, however often it was written in between (and
// past the length at which the log keeps a position's first entry alone),
// by the memory's window or the board's own writes. Taking it leaves the
// picture as it was.
TEST_F(board_test, the_shown_picture_before_is_each_changed_position_once) {
    pc::machine m;
    m.io.out16(0x3B0, 0x8032);
    m.io.out16(0x3B0, 0x0720);
    m.board.record_changes(true);
    m.board.set_bank_byte(33, 300, 0xAA);   // plane 1, rows 64..127
    m.board.set_bank_byte(0, 7, 1);
    m.board.set_bank_byte(0, 7, 0);   // back as it was
    m.mem.write8(0xB000, 0x0105, 0x81);
    m.mem.write8(0xB000, 0x0105, 0x80);   // changed twice
    // 2.2 million changes of 1,001 bytes, all but the last back as they were.
    for (unsigned round = 0; round < 2200; ++round)
        for (unsigned o = 0; o < 1000; ++o) m.board.set_bank_byte(3, o, round % 2 == 0 ? 0x55 : 0);
    m.board.set_bank_byte(3, 1000, 0x55);
    std::vector<std::string> got;
    auto take = [&] {
        got.clear();
        m.board.take_shown([&](uint32_t position, uint32_t before, uint32_t after) {
            got.push_back(std::to_string(position) + ": " + vuv::hex(before, 8) + " -> " + vuv::hex(after, 8));
        });
    };
    take();
    EXPECT_EQ(got, (std::vector<std::string>{"16684: 00000000 -> 0000AA00", "114949: 00000000 -> 00000080",
                                             "50152: 00000000 -> 00000055"}));
    EXPECT_EQ(m.board.bank_byte(33, 300), 0xAA);
    EXPECT_EQ(m.board.bank_byte(7, 0x105), 0x80);
    EXPECT_EQ(m.board.bank_byte(3, 1000), 0x55);
    EXPECT_EQ(m.board.bank_byte(3, 999), 0);
    take();
    EXPECT_TRUE(got.empty()) << "taking the record starts it afresh";
    pc::board_changes rows;
    m.board.take_changes(rows);
    EXPECT_TRUE(rows.empty()) << "and takes its rows too";
}

} // namespace
