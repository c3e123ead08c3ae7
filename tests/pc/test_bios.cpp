/*
 * Checks the simulated PC's INT 10h video service for setting a mode (AH=0) and reading it back
 * (AH=0Fh). A call goes through the int10 helper, which loads the registers and returns them as
 * the BIOS left them. Effects are then read from the BIOS data area at segment 0x0040, from text
 * memory at B000 and B800, and from the board. Each test starts with a fresh machine.
 */
#include <gtest/gtest.h>

#include "pc/machine.h"

namespace {

class bios_test : public ::testing::Test {
protected:
    pc::machine m;

    // The other registers get distinct values, so a test can tell whether the BIOS kept one or
    // wrote it.
    pc::int_regs int10(uint16_t ax, uint16_t bx = 0x5A5A) {
        pc::int_regs r;
        r.ax = ax;
        r.bx = bx;
        r.cx = 0x1234;
        r.dx = 0x5678;
        r.si = 0x9ABC;
        r.di = 0xDEF0;
        r.ds = 0x1111;
        r.es = 0x2222;
        m.bios.int10(r);
        return r;
    }
    uint8_t bda(uint16_t off) { return m.mem.read8(0x0040, off); }
    uint16_t bda16(uint16_t off) { return m.mem.read16(0x0040, off); }
};

TEST_F(bios_test, get_mode_reports_what_set_mode_wrote) {
    struct mode_case { uint16_t set_ax; uint16_t want_ax; uint16_t crtc; uint16_t cursor; };
    const mode_case cases[] = {
        {0x0003, 0x5003, 0x3D4, 0x0607},
        {0x0002, 0x5002, 0x3D4, 0x0607},
        {0x0007, 0x5007, 0x3B4, 0x0B0C},
        {0x0083, 0x5083, 0x3D4, 0x0607},  // don't-clear shows in bit 7
        {0x0001, 0x2801, 0x3D4, 0x0607},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set_ax);
        // Cursor and active page are made nonzero first; otherwise the zeros expected after the
        // mode set would prove nothing.
        m.mem.write16(0x0040, 0x50, 0x1818);  // cursor of page 0 somewhere
        m.mem.write8(0x0040, 0x62, 3);
        int10(c.set_ax);
        EXPECT_EQ(bda(0x49), c.set_ax & 0x7F);
        // The high byte of want_ax is the column count: 0x50 is 80 columns with 0x1000-byte pages,
        // 0x28 is 40 columns with 0x0800.
        EXPECT_EQ(bda16(0x4C), (c.want_ax >> 8) == 80 ? 0x1000 : 0x0800);
        EXPECT_EQ(bda16(0x4E), 0);
        EXPECT_EQ(bda16(0x50), 0);
        EXPECT_EQ(bda16(0x60), c.cursor);
        EXPECT_EQ(bda16(0x63), c.crtc);
        EXPECT_EQ(bda(0x84), 24);
        EXPECT_EQ(bda(0x85), 16);

        const auto r = int10(0x0F00, 0xFFFF);
        EXPECT_EQ(r.ax, c.want_ax);
        EXPECT_EQ(r.bx, 0x00FF) << "BH = page 0, BL kept";
        EXPECT_EQ(r.cx, 0x1234);
        EXPECT_EQ(r.dx, 0x5678);
        EXPECT_EQ(r.si, 0x9ABC);
        EXPECT_EQ(r.es, 0x2222);
    }
    // Only the five mode sets count, not the five queries between them.
    EXPECT_EQ(m.bios.set_mode_calls(), 5u);
}

TEST_F(bios_test, get_mode_honours_direct_pokes_of_the_data_area) {
    m.mem.write8(0x0040, 0x49, 0x13);
    m.mem.write8(0x0040, 0x4A, 40);
    m.mem.write8(0x0040, 0x62, 2);
    m.mem.write8(0x0040, 0x87, 0x80);
    const auto r = int10(0x0F00);
    // AH is the 40 columns (0x28); AL is mode 0x13 joined with bit 7 of the byte at 0x87, giving
    // 0x93.
    EXPECT_EQ(r.ax, 0x2893);
    EXPECT_EQ(r.bh(), 2);
    EXPECT_EQ(m.bios.mode(), 0x13);
}

TEST_F(bios_test, machine_starts_in_its_configured_mode_with_a_blank_screen) {
    EXPECT_EQ(m.bios.mode(), 7);
    EXPECT_EQ(m.board.text_byte(0), 0x20);
    EXPECT_EQ(m.board.text_byte(3999), 0x07);
    EXPECT_EQ(m.board.text_byte(4000), 0x00) << "mode 7 has one 4000-byte page";
    EXPECT_EQ(m.board.counters().window_write_bytes, 0u) << "power-on is not the driver's cost";
    EXPECT_EQ(m.bios.set_mode_calls(), 0u);

    pc::machine_config cfg;
    cfg.bios_mode = 3;
    pc::machine colour(cfg);
    pc::int_regs rr{.ax = 0x0F00};
    colour.bios.int10(rr);
    EXPECT_EQ(rr.ax, 0x5003);
    // The word is a space (0x20) with attribute 0x07, in the last cell of the 16 KB.
    EXPECT_EQ(colour.mem.read16(0xB800, 0x3FFE), 0x0720);
}

TEST_F(bios_test, set_mode_blanks_the_text_buffer_unless_bit_7_is_set) {
    m.mem.write16(0xB000, 0, 0x0F41);
    m.mem.write16(0xB800, 0x3FFE, 0x0F42);  // last cell of page 3
    m.mem.write16(0xB800, 0x4000, 0x0F43);  // beyond the 16 KB

    int10(0x0083);
    EXPECT_EQ(m.mem.read16(0xB800, 0x3FFE), 0x0F42);
    int10(0x0003);
    EXPECT_EQ(m.mem.read16(0xB800, 0x0000), 0x0720);
    EXPECT_EQ(m.mem.read16(0xB800, 0x3FFE), 0x0720);
    EXPECT_EQ(m.mem.read16(0xB800, 0x4000), 0x0F43);
    EXPECT_EQ(m.board.text_byte(0), 0x41) << "mode 3 does not touch B000";
    EXPECT_EQ(int10(0x0F00).al(), 0x03) << "the don't-clear bit is forgotten by a normal set";

    int10(0x0087);
    EXPECT_EQ(m.board.text_byte(0), 0x41);
    // Drops the bytes counted for the setup write to B000, so the 4000 below are the clear's
    // alone.
    m.board.reset_counters();
    int10(0x0007);
    EXPECT_EQ(m.board.text_byte(0), 0x20);
    EXPECT_EQ(m.board.text_byte(1), 0x07);
    EXPECT_EQ(m.board.counters().window_write_bytes, 4000u) << "mode 7 clears through the board's window";
}

TEST_F(bios_test, mode_7_clear_lands_in_plane_memory_while_the_board_shows_graphics) {
    // Graphics on, with bank 0x10 in the window's first half, where all 4000 bytes of the clear
    // fit.
    m.board.set_reg(0x32, 0x80);
    m.board.set_reg(0x20, 0x10);
    int10(0x0007);
    EXPECT_EQ(m.board.bank_byte(0x10, 0), 0x20);
    EXPECT_EQ(m.board.bank_byte(0x10, 3999), 0x07);
}

} // namespace
