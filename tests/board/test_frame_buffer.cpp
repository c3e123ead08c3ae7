// Pixel addressing and the two plane-wise writes, down to the port
// accesses the board sees.
#include "driver/board/frame_buffer.h"
#include "driver/hw.h"

#include <bit>
#include <tuple>

#include "tests/frame/frame_test.h"

namespace vuv::test {
namespace {

using pc::port_event;

struct address_case {
    uint16_t x, y;
    uint8_t bank;
    uint16_t offset;
    uint8_t mask;
};

TEST(address_pixel, fills_the_record_from_column_and_row) {
    const address_case cases[] = {
        {0, 0, 0, 0, 0x80},
        {1599, 1279, 19, 0x3FC7, 0x01},
        {8, 64, 1, 1, 0x80},
        {13, 63, 0, 0x3F01, 0x04},
        // Beyond the layout the parts are dropped: still inside the window.
        {0xFFFF, 0xFFFF, 0xFF, 0x3FFF, 0x01},
        {2048, 16384, 0, 0, 0x80},
    };
    for (const address_case& c : cases) {
        vuv::driver d;
        board::address_pixel(d, c.x, c.y);
        EXPECT_EQ(d.pix.x, c.x);
        EXPECT_EQ(d.pix.y, c.y);
        EXPECT_EQ(d.pix.bank, c.bank) << c.x << "," << c.y;
        EXPECT_EQ(d.pix.offset, c.offset) << c.x << "," << c.y;
        EXPECT_EQ(d.pix.mask, c.mask) << c.x << "," << c.y;
    }
}

// The cursor's steps land where addressing the neighbouring pixel does:
// across byte edges, bank edges (rows 63/64 and 0/-1 of a bank) and at the
// last bank of a plane. step_row says when it entered another bank.
TEST(pixel_address, steps_land_where_the_neighbour_is_addressed) {
    const uint16_t columns[] = {0, 7, 8, 13, 1599, 2040, 2047};
    const uint16_t rows[] = {1, 62, 63, 64, 65, 127, 128, 1279, 2046};
    for (uint16_t x : columns) {
        for (uint16_t y : rows) {
            vuv::driver d, n;
            board::address_pixel(d, x, y);
            board::pixel_address down = d.pix, up = d.pix;
            board::address_pixel(n, x, u16(y + 1));
            EXPECT_EQ(down.step_row(1), n.pix.bank != d.pix.bank) << x << "," << y;
            EXPECT_EQ(down.bank, n.pix.bank) << x << "," << y << " down";
            EXPECT_EQ(down.offset, n.pix.offset) << x << "," << y << " down";
            board::address_pixel(n, x, u16(y - 1));
            EXPECT_EQ(up.step_row(-1), n.pix.bank != d.pix.bank) << x << "," << y;
            EXPECT_EQ(up.bank, n.pix.bank) << x << "," << y << " up";
            EXPECT_EQ(up.offset, n.pix.offset) << x << "," << y << " up";

            for (int16_t s : {1, -1}) {
                const int32_t nx = x + s;
                if (nx < 0 || nx > board::frame_last_x) continue;
                board::pixel_address side = d.pix;
                EXPECT_EQ(side.last_bit(s), (nx >> 3) != (x >> 3)) << x << "," << y << " step " << s;
                side.step_bit(s);
                board::address_pixel(n, u16(nx), y);
                EXPECT_EQ(side.offset, n.pix.offset) << x << "," << y << " step " << s;
                EXPECT_EQ(side.mask, n.pix.mask) << x << "," << y << " step " << s;
                EXPECT_EQ(side.bank, d.pix.bank) << x << "," << y << " step " << s;
            }
        }
    }
}

class plane_write_test : public frame_test {
protected:
    void SetUp() override {
        ASSERT_EQ(open(1), 0);
        board().set_port_trace(true);
        board().clear_port_trace();
        board().reset_counters();
    }
    // Runs one routine against the machine as a slot would.
    template <class F>
    void run(F f) {
        door_scope door(m());
        f(drv());
    }
    static port_event settle() { return {port_event::in8, 0x3B0, 0}; }
};

TEST_F(plane_write_test, pixel_write_selects_each_enabled_plane_through_0x22) {
    run([](vuv::driver& d) {
        d.planes.mask = 0x09;
        d.planes.drawing_mode = board::mode_set;
        board::address_pixel(d, 10, 5 * 64 + 3);
        board::write_pixel_planes(d);
    });
    expect_trace(board().port_trace(), {settle(), settle(), {port_event::out16, 0x3B0, 0x0522},
                                        settle(), settle(), {port_event::out16, 0x3B0, 0x6522}});
    EXPECT_EQ(px(10, 5 * 64 + 3), 9);
    EXPECT_EQ(nonzero(), 1u);
}

TEST_F(plane_write_test, byte_write_settles_once_and_selects_through_0x20) {
    run([](vuv::driver& d) {
        d.planes.mask = 0x0F;
        d.planes.drawing_mode = board::mode_set;
        board::address_pixel(d, 16, 130);
        board::write_byte_planes(d, d.pix.offset, 0xA5);
    });
    expect_trace(board().port_trace(),
                 {settle(), settle(), {port_event::out16, 0x3B0, 0x0220}, {port_event::out16, 0x3B0, 0x2220},
                  {port_event::out16, 0x3B0, 0x4220}, {port_event::out16, 0x3B0, 0x6220}});
    EXPECT_EQ(art(16, 130, 8, 1), "#.#..#.#");
    EXPECT_EQ(px(16, 130), 15);
    EXPECT_EQ(board().reg(0x20), 0x62);   // left at the last enabled plane
}

TEST_F(plane_write_test, plane_banks_wrap_at_256) {
    run([](vuv::driver& d) {
        d.planes.mask = 0x04;   // plane 1 alone
        d.pix.bank = 0xF0;
        board::write_byte_planes(d, 0x0123, 0x10);
        d.pix.offset = 0x0200;
        d.pix.mask = 0x01;
        board::write_pixel_planes(d);
    });
    expect_trace(board().port_trace(), {settle(), settle(), {port_event::out16, 0x3B0, 0x1020},
                                        settle(), settle(), {port_event::out16, 0x3B0, 0x1022}});
    EXPECT_EQ(board().bank_byte(0x10, 0x0123), 0x10);
    EXPECT_EQ(board().bank_byte(0x10, 0x0200), 0x01);
}

TEST_F(plane_write_test, modes_combine_the_mask_with_the_byte) {
    struct mode_case {
        uint8_t mode, before, mask, after;
    } cases[] = {
        {board::mode_set, 0x81, 0x3C, 0xBD},
        {board::mode_xor, 0xF0, 0x3C, 0xCC},
        {board::mode_clear, 0xFF, 0x3C, 0xC3},
        {board::mode_clear, 0x00, 0xFF, 0x00},
        {board::mode_set, 0x5A, 0x00, 0x5A},   // a 0 mask bit leaves the pixel
    };
    for (const mode_case& c : cases) {
        board().set_bank_byte(0x00, 0x10, c.before);
        board().set_bank_byte(0x60, 0x10, c.before);
        board().set_bank_byte(0x20, 0x10, c.before);
        run([&](vuv::driver& d) {
            d.planes.mask = 0x09;
            d.planes.drawing_mode = c.mode;
            d.pix.bank = 0;
            board::write_byte_planes(d, 0x10, c.mask);
        });
        EXPECT_EQ(board().bank_byte(0x00, 0x10), c.after) << int(c.mode);
        EXPECT_EQ(board().bank_byte(0x60, 0x10), c.after) << int(c.mode);
        EXPECT_EQ(board().bank_byte(0x20, 0x10), c.before) << "plane 1 is not enabled";
    }
}

TEST_F(plane_write_test, xor_twice_restores_the_pixel) {
    board().set_pixel(300, 700, 0x6);
    for (int i = 0; i < 2; ++i) {
        run([](vuv::driver& d) {
            d.planes.mask = 0x0F;
            d.planes.drawing_mode = board::mode_xor;
            board::address_pixel(d, 300, 700);
            board::write_pixel_planes(d);
        });
        EXPECT_EQ(px(300, 700), i == 0 ? 0x9 : 0x6);
    }
}

TEST_F(plane_write_test, no_plane_enabled_writes_nothing) {
    board().set_pixel(0, 0, 0);
    run([](vuv::driver& d) {
        d.planes.mask = 0xF0;   // bits 4-7 mean nothing
        board::address_pixel(d, 0, 0);
        board::write_byte_planes(d, d.pix.offset, 0xFF);
        board::write_pixel_planes(d);
    });
    // The byte write still settles the board; the pixel write does nothing.
    expect_trace(board().port_trace(), {settle(), settle()});
    EXPECT_EQ(board().counters().window_write_bytes, 0u);
    EXPECT_EQ(nonzero(), 0u);
}

TEST_F(plane_write_test, register_access_settles_before_every_access) {
    uint8_t value = 0;
    board().set_reg(0x33, 0xF5);
    board().clear_port_trace();
    run([&](vuv::driver&) {
        board::write_reg(0x21, 0x7E);
        value = board::read_reg(0x33);
        board::update_reg(0x33, 0x8F, 0x02);
    });
    EXPECT_EQ(value, 0xF5);
    EXPECT_EQ(board().reg(0x21), 0x7E);
    EXPECT_EQ(board().reg(0x33), 0x87);
    expect_trace(board().port_trace(),
                 {settle(), settle(), {port_event::out16, 0x3B0, 0x7E21},
                  settle(), settle(), {port_event::out8, 0x3B0, 0x33}, {port_event::in16, 0x3B0, 0},
                  settle(), settle(), {port_event::out8, 0x3B0, 0x33}, {port_event::in16, 0x3B0, 0},
                  settle(), settle(), {port_event::out16, 0x3B0, 0x8733}});
}

// The door reaches the plane bytes of a plane write at once while the call
// goes straight to the board (no guard, no bound, no port trace) and the
// window shows the planes; with the port trace on it makes the accesses one
// by one. Both ways must leave everything a host or the next access sees
// the same: the bytes, the counters, the index and bank registers, the
// window's bank and what the memory's window pages show, and the change
// record, whether it is kept or not and whichever screen is shown.
class plane_write_ways_test : public frame_test {
protected:
    enum kind_t { pixel, byte, row, column };
    struct write_case {
        kind_t kind;   // write_pixel_planes, write_byte_planes, write_row_planes or write_run_planes down a column
        uint8_t planes, mode, bank;
        uint16_t offset;   // may lie in the window's second half
        uint8_t mask;
        uint16_t length = 1;   // a row's or a column's bytes, each with its own mask
    };
    // A row's bytes lie side by side, a column's a screen row apart.
    static unsigned stride(const write_case& c) { return c.kind == column ? 256 : 1; }
    // Where byte k of the case lies: its bank and offset in the bank.
    static std::pair<unsigned, unsigned> spot(const write_case& c, unsigned p, unsigned k) {
        const unsigned w = (c.offset + stride(c) * k) & 0x7FFF;
        return {(c.bank + 0x20 * p + (w >> 14)) & 0xFF, w & 0x3FFF};
    }
    struct outcome {
        vuv::counters counted;
        uint8_t index, reg20, reg22, window_bank;
        std::vector<uint8_t> before, bytes;   // every plane's bytes of the case, before and after
        uint8_t text;
        uint8_t shown_here, shown_across;   // the window read through the memory afterwards
        pc::board_changes changes;
    };
    void SetUp() override { ASSERT_EQ(open(1), 0); }

    outcome run_once(const write_case& c, bool one_by_one, bool record, bool text_shown, bool first_use) {
        for (unsigned p = 0; p < 4; ++p)
            for (unsigned k = 0; k < c.length; ++k) {
                const auto [b, at] = spot(c, p, k);
                board().set_bank_byte(b, at, static_cast<uint8_t>(0x5A ^ b ^ k));
            }
        outcome o;
        for (unsigned p = 0; p < 4; ++p)
            for (unsigned k = 0; k < c.length; ++k) {
                const auto [b, at] = spot(c, p, k);
                o.before.push_back(board().bank_byte(b, at));
            }
        board().set_reg(0x32, text_shown ? board().reg(0x32) & 0x7F : board().reg(0x32) | 0x80);
        board().set_reg(0x22, 0x09);
        board().set_reg(0x20, 0x07);
        m().io.out8(0x3B0, 0x33);
        board().record_changes(false);
        board().record_changes(record);
        board().set_port_trace(one_by_one);
        board().reset_counters();
        {
            door_scope door(m());
            // The door opens on its first use: the writes come after that,
            // as they do in a slot that has already drawn, or are that use.
            if (!first_use) (void)hw::in8(board::port_mode);
            vuv::driver& d = drv();
            d.planes.mask = c.planes;
            d.planes.drawing_mode = c.mode;
            d.pix.bank = c.bank;
            d.pix.offset = c.offset;
            d.pix.mask = c.mask;
            switch (c.kind) {
            case pixel: board::write_pixel_planes(d); break;
            case byte: board::write_byte_planes(d, c.offset, c.mask); break;
            case row:
                board::write_row_planes(d, c.offset, [&](auto each) {
                    for (uint16_t k = 0; k < c.length; ++k) each(k, static_cast<uint8_t>(c.mask ^ (k * 0x11)));
                });
                break;
            case column:
                board::write_run_planes(d, [&](auto each) {
                    for (uint16_t k = 0; k < c.length; ++k)
                        each(u16(c.offset + 256 * k), static_cast<uint8_t>(c.mask ^ (k * 0x11)));
                });
                break;
            }
        }
        board().set_port_trace(false);
        o.counted = board().counters();
        o.index = board().index();
        o.reg20 = board().reg(0x20);
        o.reg22 = board().reg(0x22);
        o.window_bank = board().window_bank();
        for (unsigned p = 0; p < 4; ++p)
            for (unsigned k = 0; k < c.length; ++k) {
                const auto [b, at] = spot(c, p, k);
                o.bytes.push_back(board().bank_byte(b, at));
            }
        o.text = board().text_byte(c.offset & 0x7FFF);
        // The window pages must show, and note writes in, the bank selected last.
        o.shown_here = m().mem.read8(0xB000, c.offset & 0x7FFF);
        o.shown_across = m().mem.read8(0xB000, (c.offset ^ 0x4000) & 0x7FFF);
        // A byte the record notes: one that the write changes.
        m().mem.write8(0xB000, 0x4000 + 0x1FF, static_cast<uint8_t>(~m().mem.read8(0xB000, 0x4000 + 0x1FF)));
        board().take_changes(o.changes);
        return o;
    }
};

TEST_F(plane_write_ways_test, at_once_and_one_by_one_leave_the_same_board) {
    const write_case cases[] = {
        {pixel, 0x0F, board::mode_set, 5, 0x0123, 0x20},
        {pixel, 0x09, board::mode_xor, 0xF0, 0x3FFF, 0x01},   // plane banks wrap at 256
        {pixel, 0x06, board::mode_clear, 0x1F, 0x4010, 0x10},   // the window's second half: the next bank
        {pixel, 0xF0, board::mode_set, 2, 0x0200, 0x04},        // no plane enabled
        {byte, 0x0F, board::mode_clear, 0x1F, 0x4010, 0x3C},
        {byte, 0x0F, board::mode_xor, 0xFF, 0x7FFF, 0xFF},    // bank 0xFF's next bank is 0
        {byte, 0x02, 2, 0x40, 0x0001, 0xFF},                  // a mode that leaves the byte
        {byte, 0x00, board::mode_set, 3, 0x0100, 0xFF},       // settles alone
        {row, 0x0F, board::mode_set, 7, 0x0130, 0x81, 25},
        {row, 0x0F, board::mode_xor, 0x1F, 0x3FF0, 0x0F, 40},   // on into the window's second half
        {row, 0x0B, board::mode_clear, 0xFE, 0x7FF8, 0xF0, 16},  // past the window's end: back to its start
        {row, 0x0F, board::mode_set, 0, 0x0000, 0xFF, 0},       // no byte at all
        {row, 0xF0, board::mode_set, 9, 0x0010, 0xFF, 3},       // settles alone
        {column, 0x0F, board::mode_set, 3, 0x0105, 0x80, 20},
        {column, 0x0F, board::mode_xor, 0x1F, 0x3D10, 0x01, 6},   // on into the window's second half
        {column, 0x05, board::mode_clear, 0xFF, 0x7E07, 0x3C, 4},  // past the window's end: back to its start
        {column, 0xF0, board::mode_set, 9, 0x0010, 0x10, 3},       // settles alone
    };
    for (const write_case& c : cases) {
        for (const bool record : {false, true}) {
            for (const bool text_shown : {false, true})
            for (const bool first_use : {false, true}) {
                const outcome want = run_once(c, true, record, text_shown, first_use);
                const outcome got = run_once(c, false, record, text_shown, first_use);
                SCOPED_TRACE(testing::Message() << int(c.kind) << " planes " << int(c.planes)
                                                << " mode " << int(c.mode) << " bank " << int(c.bank) << " offset "
                                                << c.offset << (record ? " recorded" : "")
                                                << (text_shown ? " text shown" : "")
                                                << (first_use ? " first use" : ""));
                EXPECT_EQ(got.counted.port_reads, want.counted.port_reads);
                EXPECT_EQ(got.counted.port_writes, want.counted.port_writes);
                EXPECT_EQ(got.counted.bank_selects, want.counted.bank_selects);
                EXPECT_EQ(got.counted.window_read_bytes, want.counted.window_read_bytes);
                EXPECT_EQ(got.counted.window_write_bytes, want.counted.window_write_bytes);
                EXPECT_EQ(got.index, want.index);
                EXPECT_EQ(got.reg20, want.reg20);
                EXPECT_EQ(got.reg22, want.reg22);
                EXPECT_EQ(got.window_bank, want.window_bank);
                EXPECT_EQ(got.bytes, want.bytes);
                EXPECT_EQ(got.text, want.text);
                EXPECT_EQ(got.shown_here, want.shown_here);
                EXPECT_EQ(got.shown_across, want.shown_across);
                ASSERT_EQ(got.changes.rows.size(), want.changes.rows.size());
                for (size_t i = 0; i < got.changes.rows.size(); ++i) {
                    const pc::row_change &g = got.changes.rows[i], &w = want.changes.rows[i];
                    EXPECT_EQ(std::tie(g.bank, g.row, g.first, g.last), std::tie(w.bank, w.row, w.first, w.last))
                        << "row " << i;
                }
                ASSERT_EQ(got.changes.text.size(), want.changes.text.size());
                for (size_t i = 0; i < got.changes.text.size(); ++i) {
                    const pc::row_change &g = got.changes.text[i], &w = want.changes.text[i];
                    EXPECT_EQ(std::tie(g.row, g.first, g.last), std::tie(w.row, w.first, w.last)) << "text row " << i;
                }
                EXPECT_EQ(got.changes.shown, want.changes.shown);
                // Not a vacuous comparison: an enabled plane's byte really
                // changed, and the record holds it.
                if ((c.planes & 0x0F) != 0 && c.mode != 2 && c.length != 0 && !text_shown) {
                    EXPECT_NE(want.bytes, want.before);
                    EXPECT_EQ(want.counted.bank_selects, c.length * unsigned(std::popcount(unsigned(c.planes & 0x0F))));
                    if (record) EXPECT_GE(want.changes.rows.size(), 2u);
                }
            }
        }
    }
}

} // namespace
} // namespace vuv::test
