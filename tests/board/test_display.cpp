// Switching to graphics and back: the exact port sequences, the screen
// clear's bank walk, and silence when there is no board.
#include "driver/board/display.h"

#include "tests/frame/frame_test.h"

namespace vuv::test {
namespace {

using pc::port_event;

// The helpers append the port events a switch should produce to a vector, in order. A test builds
// its whole expectation that way and compares it with the trace the board recorded, so a missing,
// extra or reordered access fails.
class display_test : public frame_test {
protected:
    static void in8(std::vector<port_event>& t, uint16_t port) { t.push_back({port_event::in8, port, 0}); }
    static void out8(std::vector<port_event>& t, uint16_t port, uint8_t v) { t.push_back({port_event::out8, port, v}); }
    // Each register access is expected to start with two reads of 0x3B0, so the helpers below put
    // this pair in front.
    static void settle(std::vector<port_event>& t) { in8(t, 0x3B0); in8(t, 0x3B0); }
    static void write_reg(std::vector<port_event>& t, uint8_t index, uint8_t value) {
        settle(t);
        // One 16-bit write carries the index in the low byte and the value in the high byte: index
        // 0x32 with value 0x85 is 0x8532.
        t.push_back({port_event::out16, 0x3B0, static_cast<uint16_t>(index | value << 8)});
    }
    // A read-modify-write settles twice, once before the index goes out for the read and once
    // inside write_reg. The caller passes the finished value, so each test works out the kept and
    // changed bits itself.
    static void update_reg(std::vector<port_event>& t, uint8_t index, uint8_t new_value) {
        settle(t);
        out8(t, 0x3B0, index);
        t.push_back({port_event::in16, 0x3B0, 0});
        write_reg(t, index, new_value);
    }
    // Both switches hold the configuration port and pulse bit 7 of the mode port.
    static void pulse(std::vector<port_event>& t, uint8_t m, uint8_t cfg) {
        in8(t, 0x3BF);
        out8(t, 0x3BF, 0x03);
        // Bit 7 is flipped and then put back, whatever its level: 0x84 gives 0x04 then 0x84, and
        // 0x55 gives 0xD5 then 0x55.
        out8(t, 0x3B8, static_cast<uint8_t>(m ^ 0x80));
        out8(t, 0x3B8, m);
        out8(t, 0x3BF, cfg);
    }
    std::vector<uint16_t> bank_writes() const {
        std::vector<uint16_t> banks;
        for (const port_event& e : const_cast<display_test*>(this)->board().port_trace()) {
            // The low byte of a 16-bit write is the register index, so this keeps the writes to
            // register 0x20 and takes the bank from the high byte.
            if (e.kind == port_event::out16 && (e.value & 0xFF) == 0x20) banks.push_back(e.value >> 8);
        }
        return banks;
    }
};

TEST_F(display_test, enter_graphics_runs_the_exact_sequence) {
    board().out8(0x3B8, 0x8C);
    board().out8(0x3BF, 0x21);
    board().set_reg(0x32, 0x45);
    board().set_reg(0x33, 0x7F);
    // Tracing starts after the registers are seeded, so the seeding writes stay out of the
    // comparison.
    board().set_port_trace(true);
    board().clear_port_trace();
    ASSERT_EQ(open(1), 0);

    std::vector<port_event> want;
    in8(want, 0x3B8);
    // 0x8C with bit 3 cleared.
    out8(want, 0x3B8, 0x84);
    update_reg(want, 0x32, 0x85);   // graphics on, bit 6 off
    pulse(want, 0x84, 0x21);
    // 0x7F becomes 0x0F: bits 4 to 6 are cleared.
    update_reg(want, 0x33, 0x0F);
    write_reg(want, 0x20, 0);
    write_reg(want, 0x21, 0);
    settle(want);
    // 1280 rows at 64 a bank fill 20 banks, which is ten steps of two banks in each plane; planes
    // start 0x20 banks apart. The lone settle before the loop comes on top of the one in each
    // write_reg.
    for (unsigned p = 0; p < 4; ++p) {
        for (unsigned k = 0; k < 10; ++k) write_reg(want, 0x20, static_cast<uint8_t>(0x20 * p + 2 * k));
    }
    // Bit 6 comes back on only after the last bank step, so this update must stay behind the
    // clear.
    update_reg(want, 0x32, 0xC5);
    expect_trace(board().port_trace(), want);
    EXPECT_EQ(runtime().last_call().spin_iterations, board::switch_pause);
    EXPECT_TRUE(board().graphics());
    EXPECT_EQ(board().config(), 0x21);
}

TEST_F(display_test, leave_graphics_runs_the_exact_sequence_and_blanks_the_text) {
    m().mem.write8(0xB000, 0, 'X');
    // Offset 3998 is the last character cell of 80 by 25, 2 * 1999. Marks in the first and last
    // cells show a blanking that stops short at either end.
    m().mem.write8(0xB000, 3998, 'Y');
    ASSERT_EQ(open(1), 0);
    board().out8(0x3B8, 0x5D);   // whatever the graphics session left there
    board().out8(0x3BF, 0x02);
    board().set_reg(0x32, 0xC3);
    board().set_port_trace(true);
    board().clear_port_trace();
    call("drv_close");

    std::vector<port_event> want;
    in8(want, 0x3B8);
    out8(want, 0x3B8, 0x55);
    update_reg(want, 0x32, 0x43);   // graphics off, bit 6 stays
    pulse(want, 0x55, 0x02);
    in8(want, 0x3B8);
    // The second read returns the 0x55 just written, whose bit 3 is already 0, so nothing is left.
    out8(want, 0x3B8, 0x00);        // only bit 3 of what was read survives
    expect_trace(board().port_trace(), want);
    EXPECT_EQ(runtime().last_call().spin_iterations, board::switch_pause);
    EXPECT_FALSE(board().graphics());
    EXPECT_EQ(board().mode_control() & 0xF7, 0);

    const std::string blank_line = std::string(80, ' ') + "\n";
    std::string blank;
    for (int i = 0; i < 25; ++i) blank += blank_line;
    EXPECT_EQ(board().text_screen(), blank);
    EXPECT_EQ(board().text_byte(1), 0x07);
    EXPECT_EQ(board().text_byte(3999), 0x07);
}

struct clear_case {
    const char* name;
    uint16_t height, planes;
    std::vector<uint16_t> banks;   // register 0x20 values, after the first 0
    uint64_t bytes;
};

// Lists the even banks of each plane in turn: steps_of(4, 9) gives 0, 2, up to 0x10, then 0x20 up
// to 0x30, and so on.
std::vector<uint16_t> steps_of(unsigned planes, unsigned steps) {
    std::vector<uint16_t> b;
    for (unsigned p = 0; p < planes; ++p) {
        for (unsigned k = 0; k < steps; ++k) b.push_back(static_cast<uint16_t>(0x20 * p + 2 * k));
    }
    return b;
}

class clear_planes : public display_test, public ::testing::WithParamInterface<clear_case> {};

TEST_P(clear_planes, walks_two_banks_a_step_and_clears_them) {
    const clear_case& c = GetParam();
    reset(pc::machine_config{.device = {.width = 1600, .height = c.height, .planes = c.planes}});
    // Junk in the last bank a plane's rows reach, the one after it, and the
    // one after that (which a clear must leave alone).
    const unsigned banks = (std::min<unsigned>(c.height, 2048) + 63) / 64;
    // The junk goes in after reset and before open, since open runs the clear under test.
    for (unsigned b : {0u, banks - 1, banks, banks + 1, 0x7Fu}) board().set_bank_byte(b, 77, 0xFF);
    board().set_port_trace(true);
    board().reset_counters();
    ASSERT_EQ(open(1), 0);

    // The leading 0 is the plain bank reset that comes before the walk; it is expected even when
    // there are no planes to clear.
    std::vector<uint16_t> want{0};
    want.insert(want.end(), c.banks.begin(), c.banks.end());
    EXPECT_EQ(bank_writes(), want);
    EXPECT_EQ(board().counters().window_write_bytes, c.bytes);
    EXPECT_EQ(board().counters().bank_selects, want.size());

    // Steps round up to whole pairs of banks. Height 1030 needs 17 banks, so 9 steps clear 18:
    // bank 17 is wiped too, while bank 18 keeps its junk.
    const unsigned steps = (banks + 1) / 2;
    for (unsigned b : {0u, banks - 1, banks, banks + 1, 0x7Fu}) {
        // Bank b is bank b % 32 of plane b / 32.
        const bool cleared = b / 32 < std::min<unsigned>(c.planes, 4) && b % 32 < 2 * steps;
        EXPECT_EQ(board().bank_byte(b, 77), cleared ? 0x00 : 0xFF) << "bank " << b;
    }
}

// The byte counts are planes times steps times 32768, the two 16K banks of a step: 4 * 10 * 32768
// is 1310720. Height 4000 is capped at 2048 rows, 32 banks or 16 steps a plane.
INSTANTIATE_TEST_SUITE_P(
    cases, clear_planes,
    ::testing::Values(clear_case{"screen_1280_four_planes", 1280, 4, steps_of(4, 10), 1310720},
                      clear_case{"odd_bank_count_clears_the_next_bank", 1030, 4, steps_of(4, 9), 4 * 9 * 32768},
                      clear_case{"one_bank", 64, 1, steps_of(1, 1), 32768},
                      clear_case{"no_planes", 1280, 0, {}, 0},
                      // The plane mask addresses four planes; a plane owns 32 banks.
                      clear_case{"more_planes_than_the_mask_addresses", 1280, 60, steps_of(4, 10), 1310720},
                      clear_case{"taller_than_a_plane", 4000, 4, steps_of(4, 16), 4 * 16 * 32768}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(display_test, without_a_board_neither_switch_touches_port_or_window) {
    reset(pc::machine_config{.device_present = false});
    m().mem.write8(0xB000, 0, 'Q');
    // Reset after the Q is planted, so that only what open and close do is counted.
    board().reset_counters();
    EXPECT_EQ(open(1), 10);
    call("drv_close");
    const pc::board_counters& c = board().counters();
    EXPECT_EQ(c.port_reads + c.port_writes + c.window_read_bytes + c.window_write_bytes, 0u);
    EXPECT_EQ(board().text_byte(0), 'Q');
}

} // namespace
} // namespace vuv::test
