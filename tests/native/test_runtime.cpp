// The native runtime's own promises: the write guard's map of what a call
// may touch, the rule for the window while it shows the text screen, the
// bound on a call's work, and driver instances kept out of host memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/hw.h"
#include "host/driver_image.h"
#include "host/image_loader.h"
#include "tests/support/driver_test.h"

namespace vuv::test {
namespace {

TEST(write_guard, map_follows_ranges_as_they_come_and_go) {
    native::write_guard g;
    struct probe { uint32_t lin; bool write, read; };
    auto expect = [&](const char* step, const std::vector<probe>& probes) {
        SCOPED_TRACE(step);
        for (const probe& p : probes) {
            EXPECT_EQ(g.allowed(p.lin), p.write) << std::hex << "write at 0x" << p.lin;
            EXPECT_EQ(g.readable(p.lin), p.read) << std::hex << "read at 0x" << p.lin;
        }
    };
    expect("nothing but the window", {{0xAFFFF, false, false}, {0xB0000, true, true}, {0xB7FFF, true, true},
                                      {0xB8000, false, false}, {0x20000, false, false}});

    g.note_block(0x2000, 0x100);                             // 0x20000 - 0x20FFF
    g.set_call_outputs({{0x20F00, 0x21100}});                // overlaps the block's end
    g.set_call_inputs({{0x21000, 0x21200}, {0x30000, 0x30001}});
    expect("block, output and inputs", {{0x1FFFF, false, false}, {0x20000, true, true}, {0x20F80, true, true},
                                        {0x21050, true, true}, {0x21150, false, true}, {0x21200, false, false},
                                        {0x30000, false, true}, {0x30001, false, false}});

    g.set_call_outputs({});
    g.set_call_inputs({});
    expect("the call's ranges gone, the block kept", {{0x20F80, true, true}, {0x21050, false, false},
                                                      {0x21150, false, false}, {0x30000, false, false}});

    g.set_static_data(0x20FF0, 0x21010);
    g.drop_block(0x2000);
    expect("block dropped under static data", {{0x20000, false, false}, {0x20FEF, false, false},
                                               {0x20FF0, true, true}, {0x2100F, true, true}, {0x21010, false, false}});

    g.note_block(0xFFF0, 0x200);                             // runs past the megabyte
    expect("block clamped at the top", {{0xFFF00, true, true}, {0xFFFFF, true, true}, {0x00000, false, false}});
}

// The door under a guard, with no slot around it, so the rule is seen
// apart from what the driver happens to do.
class door_guard_test : public ::testing::Test {
protected:
    pc::machine m;
    native::door_stats stats;
    native::write_guard guard;
    native::door_context saved = native::current_door();

    door_guard_test() { guard.enable(true); }
    ~door_guard_test() override { native::current_door() = saved; }

    void begin_call(bool may_write_text) {
        native::current_door() = native::door_context{&m, &stats, 0, &guard, 7};
        native::current_door().may_write_text = may_write_text;
    }
    void graphics(bool on) { m.board.set_reg(0x32, on ? 0x80 : 0x00); }
};

TEST_F(door_guard_test, window_writes_count_only_while_a_session_shows_the_planes) {
    struct rule_case {
        const char* what;
        bool rule, may_write_text, now, finding;
    };
    const rule_case cases[] = {
        {"text screen all call long", true, false, false, true},
        {"planes shown", true, true, true, false},
        {"a call that may write the text screen", true, true, false, false},
        {"a session switching to graphics, then clearing", true, false, true, false},
        {"rule off", false, false, false, false},
    };
    for (const rule_case& c : cases) {
        SCOPED_TRACE(c.what);
        guard.findings.clear();
        guard.set_text_window_writes_are_findings(c.rule);
        graphics(c.now);
        m.board.set_reg(0x20, 3);
        const uint8_t text_before = m.board.text_byte(0x10);
        const uint8_t plane_before = m.board.bank_byte(3, 0x10);
        begin_call(c.may_write_text);
        hw::poke8(0xB000, 0x10, 0x5A);
        hw::fill16(0xB000, 0x20, 0x0741, 2);
        if (c.finding) {
            ASSERT_EQ(guard.findings.size(), 5u);
            EXPECT_EQ(guard.findings[0].slot, 7);
            EXPECT_EQ(guard.findings[0].address, 0xB0010u);
            EXPECT_EQ(guard.findings[0].value, 0x5A);
            EXPECT_FALSE(guard.findings[0].read);
            EXPECT_EQ(m.board.text_byte(0x10), text_before) << "a stopped write is not carried out";
        } else {
            EXPECT_TRUE(guard.findings.empty());
            EXPECT_EQ(c.now ? m.board.bank_byte(3, 0x10) : m.board.text_byte(0x10), 0x5A);
        }
        EXPECT_EQ(m.board.bank_byte(3, 0x10), c.finding || !c.now ? plane_before : 0x5A);
        // Reading the text screen is no finding.
        guard.findings.clear();
        (void)hw::peek8(0xB000, 0x10);
        EXPECT_TRUE(guard.findings.empty());
    }
}

TEST_F(door_guard_test, the_door_refuses_use_outside_a_call) {
    native::current_door() = native::door_context{};
    EXPECT_THROW(hw::poke8(0xB000, 0, 1), pc::call_error);
    EXPECT_THROW(hw::out16(0x3B0, 0x0020), pc::call_error);
    EXPECT_EQ(m.board.counters().port_writes, 0u);
}

// The short way to the board's ports is taken only while the board answers
// all of them: a device put over one of them between calls answers there
// in the next call, and the board again once it is gone.
TEST(door, a_device_over_one_of_the_boards_ports_answers_in_the_next_call) {
    struct overlay_ports final : pc::port_device {
        std::vector<std::pair<uint16_t, uint16_t>> writes;
        uint8_t in8(uint16_t) override { return 0x5C; }
        void out8(uint16_t port, uint8_t v) override { writes.emplace_back(port, v); }
        uint16_t in16(uint16_t) override { return 0x5C5C; }
        void out16(uint16_t port, uint16_t v) override { writes.emplace_back(port, v); }
    };
    pc::machine m;
    native::door_stats stats;
    const native::door_context saved = native::current_door();
    auto call = [&] { native::current_door() = native::door_context{&m, &stats, 0}; };

    overlay_ports overlay;
    m.io.attach(0x3B8, 0x3B8, &overlay);
    call();
    hw::out8(0x3B8, 0x0A);
    hw::out16(0x3B0, 0x0520);
    EXPECT_EQ(hw::in8(0x3B8), 0x5C);
    EXPECT_EQ(hw::in16(0x3B8), 0x5C5C);
    EXPECT_EQ(overlay.writes, (std::vector<std::pair<uint16_t, uint16_t>>{{0x3B8, 0x0A}}));
    EXPECT_EQ(m.board.mode_control(), 0x08);
    EXPECT_EQ(m.board.reg(0x20), 0x05);
    EXPECT_EQ(m.board.counters().port_writes, 1u);
    EXPECT_EQ(m.board.counters().port_reads, 0u);

    m.io.detach(&overlay);
    call();
    hw::out8(0x3B8, 0x0A);
    EXPECT_EQ(hw::in8(0x3B8), 0x0A);
    EXPECT_EQ(overlay.writes.size(), 1u);
    EXPECT_EQ(m.board.counters().port_writes, 2u);
    EXPECT_EQ(m.board.counters().port_reads, 1u);
    native::current_door() = saved;
}

class runtime_test : public driver_test {};

// Closing blanks the text screen after switching back to text, also after
// an open whose work buffer DOS refused; neither is a stray write.
TEST_F(runtime_test, guarded_sessions_from_open_to_close_have_no_findings) {
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "work buffer refused" : "open");
        reset();
        guard_on();
        board().set_reg(0x32, 0x00);
        m().mem.write16(0xB000, 0, 0x0741);
        if (refused) m().dos.fail(0x48, 8, 1000);   // every allocation
        EXPECT_EQ(open() != 0, refused);
        whole_screen();
        call("drv_fill_rect", {10, 10, 100, 50});
        call("drv_close");
        EXPECT_EQ(board().text_byte(0), ' ');
        EXPECT_EQ(board().text_byte(1), 0x07);
        expect_no_stray_writes();
    }
}

// The bound counts the call's work as the machine counts it: a call that
// fits its bound exactly runs, one operation less stops it, and the next
// call runs again.
TEST_F(runtime_test, the_work_bound_stops_a_call_at_its_budget) {
    ASSERT_EQ(open(), 0);
    whole_screen();
    call("drv_fill_rect", {0, 0, 99, 99});
    const uint64_t ops = runtime().last_call().operations;
    ASSERT_GT(ops, 100u * 100u / 8u * 4u);   // every byte of every plane at least

    runtime().set_operation_budget(ops);
    EXPECT_NO_THROW(call("drv_fill_rect", {0, 0, 99, 99}));
    EXPECT_EQ(runtime().last_call().operations, ops);
    runtime().set_operation_budget(ops - 1);
    try {
        call("drv_fill_rect", {0, 0, 99, 99});
        ADD_FAILURE() << "the call ran past its bound";
    } catch (const pc::call_error& e) {
        EXPECT_NE(std::string(e.what()).find("exceeded its bound"), std::string::npos) << e.what();
    }
    runtime().set_operation_budget(0);
    EXPECT_NO_THROW(call("drv_line", {0, 0, 50, 50}));
}

TEST_F(runtime_test, instances_live_outside_host_memory_and_a_fresh_load_starts_afresh) {
    const uint16_t seg = host().image().segment;
    call("drv_set_window", {1, 2, 300, 400});
    call("drv_set_color", {3});
    ASSERT_EQ(drv().state.place.win_xmax, 300);

    // The host releases the image and loads it again at the same place.
    auto release = [&] {
        pc::int_regs r;
        r.ax = 0x4900;
        r.es = seg;
        m().dos.int21(r);
        ASSERT_FALSE(r.carry);
    };
    release();
    const host::loaded_image again = host::load_image(m(), host::driver_image());
    ASSERT_EQ(again.segment, seg);
    EXPECT_EQ(runtime().instance_at(seg), nullptr);
    const uint32_t begin = pc::memory::linear(seg, 0);
    const uint32_t end = begin + again.info.module_bytes;
    std::vector<uint8_t> loaded;
    for (uint32_t a = begin; a < end; ++a) loaded.push_back(m().mem.raw_read8(a));

    host().handshake(0xA55A);
    EXPECT_EQ(drv().state.place.win_xmax, 0);
    EXPECT_EQ(drv().state.color, 15);
    call("drv_set_window", {0, 0, 99, 99});
    call("drv_set_color", {4});
    // The runtime wrote nothing of its own into the image.
    for (uint32_t a = begin; a < end; ++a) {
        ASSERT_EQ(m().mem.raw_read8(a), loaded[a - begin]) << std::hex << "the image changed at 0x" << a;
    }

    // A release alone keeps the instance: the image's bytes are still there.
    release();
    call("drv_set_window", {0, 0, 9, 9});
    EXPECT_EQ(drv().state.color, 4);
}

} // namespace
} // namespace vuv::test
