// Sessions: the status byte a host reads, the DOS blocks the driver takes
// and gives back, and where in memory they land.
#include "tests/frame/frame_test.h"

namespace vuv::test {
namespace {

using session_test = frame_test;

TEST_F(session_test, open_takes_two_blocks_and_close_gives_them_back) {
    const auto before = used_blocks();
    ASSERT_EQ(open(10), 0);
    const auto taken = new_blocks(before);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_TRUE(board().graphics());
    EXPECT_NE(work_buffer(), 0);

    call("drv_close");
    EXPECT_EQ(used_blocks(), before);
    EXPECT_TRUE(m().dos.chain_intact());
    EXPECT_FALSE(board().graphics());
    EXPECT_EQ(call("drv_get_work_buffer").dx, 0);
    EXPECT_EQ(call("drv_get_work_buffer").ax, 0);
}

TEST_F(session_test, work_buffer_pointer_is_reported_to_the_host) {
    const host::call_result r = call("drv_open", {1});
    EXPECT_EQ(r.ax, 0);
    const host::call_result wb = call("drv_get_work_buffer");
    EXPECT_EQ(wb.ax, 0);
    EXPECT_EQ(wb.dx, output(r, "buffer"));
    bool found = false;
    for (const auto& [seg, size] : used_blocks()) found = found || (seg == wb.dx && size == 2056);
    EXPECT_TRUE(found) << m().dos.chain_summary();
}

// Each case: how DOS is made to misbehave, which slot runs, what the host reads.
struct status_case {
    const char* name;
    const char* slot;
    uint16_t max_divisor;
    uint16_t error;          // injected into 48h (0: none)
    unsigned failures;       // 48h calls that fail (the 0xFF00 probe counts)
    uint8_t status;
    size_t blocks;           // driver blocks afterwards
    bool graphics;
};

class session_status : public frame_test, public ::testing::WithParamInterface<status_case> {};

TEST_P(session_status, reports_and_holds_the_right_memory) {
    const status_case& c = GetParam();
    const auto before = used_blocks();
    if (c.error != 0) m().dos.fail(0x48, c.error, c.failures);
    EXPECT_EQ(open_status(c.slot, c.max_divisor), c.status);
    EXPECT_EQ(new_blocks(before).size(), c.blocks) << m().dos.chain_summary();
    EXPECT_EQ(board().graphics(), c.graphics);
    EXPECT_TRUE(m().dos.chain_intact());
    call("drv_close");
    EXPECT_EQ(used_blocks(), before);
}

INSTANTIATE_TEST_SUITE_P(
    cases, session_status,
    ::testing::Values(
        status_case{"alloc_all_well", "drv_alloc", 10, 0, 0, 0, 2, false},
        status_case{"alloc_without_table", "drv_alloc", 1, 0, 0, 0, 1, false},
        // The spacer of the table is refused: drv_alloc stops there.
        status_case{"alloc_table_refused", "drv_alloc", 10, 8, 2, 8, 0, false},
        // drv_open goes on and its later steps write the status again.
        status_case{"open_table_refused", "drv_open", 10, 8, 2, 0, 1, true},
        status_case{"open_table_block_refused", "drv_open", 10, 8, 3, 0, 1, true},
        status_case{"open_work_buffer_refused", "drv_open", 1, 8, 4, 8, 0, false},
        status_case{"open_work_buffer_chain_damaged", "drv_open", 1, 7, 4, 7, 0, false},
        status_case{"alloc_work_buffer_refused", "drv_alloc", 1, 8, 3, 8, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(session_test, without_a_board_open_reports_10_and_keeps_the_memory) {
    reset(pc::machine_config{.device_present = false});
    const auto before = used_blocks();
    board().reset_counters();
    EXPECT_EQ(open(10), 10);
    EXPECT_EQ(new_blocks(before).size(), 2u);
    EXPECT_EQ(board().counters().port_reads + board().counters().port_writes, 0u);

    // The failed open stays "open": a second one answers 0 and probes nothing.
    EXPECT_EQ(open(1), 0);
    EXPECT_EQ(new_blocks(before).size(), 2u);

    call("drv_close");
    EXPECT_EQ(used_blocks(), before);
    EXPECT_EQ(board().counters().port_reads + board().counters().port_writes, 0u);
    // No mode was ever read, so close sets the driver's initial mode 2.
    EXPECT_EQ(m().bios.mode(), 2);
}

TEST_F(session_test, a_second_open_allocates_nothing_and_reports_the_same_buffer) {
    ASSERT_EQ(open(10), 0);
    const uint16_t seg = work_buffer();
    const auto blocks = used_blocks();
    for (const char* slot : {"drv_open", "drv_alloc"}) {
        const host::call_result r = call(slot, {0});
        EXPECT_EQ(output(r, "status"), 0) << slot;
        EXPECT_EQ(output(r, "buffer"), seg) << slot;
        EXPECT_EQ(used_blocks(), blocks) << slot;
    }
}

TEST_F(session_test, close_restores_the_bios_mode_of_the_session_start) {
    reset(pc::machine_config{.bios_mode = 3});
    ASSERT_EQ(open(1), 0);
    call("drv_close");
    EXPECT_EQ(m().bios.mode(), 3);
    EXPECT_EQ(m().bios.set_mode_calls(), 1u);
    // A closed session has nothing to switch back.
    call("drv_close");
    EXPECT_EQ(m().bios.set_mode_calls(), 1u);
}

TEST_F(session_test, alloc_alone_leaves_the_display_untouched) {
    board().reset_counters();
    EXPECT_EQ(open_status("drv_alloc", 4), 0);
    EXPECT_EQ(board().counters().port_reads + board().counters().port_writes, 0u);
    EXPECT_NE(work_buffer(), 0);
    call("drv_free");
    EXPECT_EQ(work_buffer(), 0);
}

TEST_F(session_test, open_resets_divisor_mode_and_map_but_not_colour) {
    ASSERT_EQ(open(4), 0);
    whole_screen();
    call("drv_set_color", {12});
    call("drv_set_scale", {4});
    call("drv_set_xor_all");   // plane mask 0x0F, XOR, map to 15
    ASSERT_EQ(open(4), 0);
    EXPECT_EQ(call("drv_get_scale").ax, 1);
    EXPECT_EQ(call("drv_get_color").ax & 0xFF, 12);
    // The identity map is back: colour 5 is colour 5 again.
    call("drv_set_color", {5});
    EXPECT_EQ(call("drv_get_color").ax & 0xFF, 5);
}

// Segment 0 holds the interrupt vector table, never a host's buffer: a
// host that passes null pointers gets no answer written there.
TEST_F(session_test, null_result_pointers_are_not_written) {
    std::vector<uint8_t> low(0x400);
    for (uint16_t i = 0; i < low.size(); ++i) low[i] = m().mem.read8(0, i);
    host().call_raw(0, {0, 0, 1, 0, 0});   // drv_open(0:0, 1, 0:0)
    host().call_raw(6, {0, 0, 0, 2});      // drv_get_extent(0:0, 0:2)
    host().call_raw(51, {0, 1, 0, 0});     // drv_capture_band(0, 1, 0:0)
    for (uint16_t i = 0; i < low.size(); ++i) ASSERT_EQ(m().mem.read8(0, i), low[i]) << i;
    EXPECT_TRUE(board().graphics());       // the open itself went ahead
}

// Three free blocks, the middle one largest: both of the driver's blocks
// must come from its top end, leaving its lower part in one piece.
TEST_F(session_test, blocks_come_from_the_top_of_the_largest_free_block) {
    auto dos_alloc = [&](uint16_t paragraphs) {
        pc::int_regs r;
        r.ax = 0x4800;
        r.bx = paragraphs;
        m().dos.int21(r);
        EXPECT_FALSE(r.carry);
        return r.ax;
    };
    auto dos_free = [&](uint16_t seg) {
        pc::int_regs r;
        r.ax = 0x4900;
        r.es = seg;
        m().dos.int21(r);
        EXPECT_FALSE(r.carry);
    };
    const uint16_t small = dos_alloc(0x1000);
    dos_alloc(0x10);
    const uint16_t big = dos_alloc(0x4000);
    dos_alloc(0x10);
    const uint16_t rest = m().dos.largest_free();
    ASSERT_LT(rest, 0x4000);
    dos_free(small);
    dos_free(big);

    ASSERT_EQ(open(10), 0);
    const auto blocks = new_blocks({});
    uint16_t table = 0;
    for (const auto& [seg, size] : blocks) {
        if (size == 2001) table = seg;
    }
    ASSERT_NE(table, 0) << m().dos.chain_summary();
    const uint16_t wb = work_buffer();
    // The table went first, so it sits at the very top; the work buffer
    // right below it (each block has its MCB, and one spare paragraph).
    EXPECT_EQ(table + 2001 + 1, big + 0x4000) << m().dos.chain_summary();
    EXPECT_GT(wb, big);
    EXPECT_LT(wb, table);
    // What is left of the block is one free piece at its bottom.
    bool bottom_free = false;
    for (const pc::mcb_info& b : m().dos.chain()) {
        if (b.mcb == big - 1) bottom_free = b.owner == 0 && b.size > 0x4000 - 2001 - 2056 - 8;
    }
    EXPECT_TRUE(bottom_free) << m().dos.chain_summary();
}

} // namespace
} // namespace vuv::test
