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

// Free memory laid out by hand through DOS.
class session_blocks : public frame_test {
protected:
    pc::int_regs dos(uint16_t ax, uint16_t bx = 0, uint16_t es = 0) {
        pc::int_regs r;
        r.ax = ax;
        r.bx = bx;
        r.es = es;
        m().dos.int21(r);
        return r;
    }
    uint16_t dos_alloc(uint16_t paragraphs) {
        const pc::int_regs r = dos(0x4800, paragraphs);
        EXPECT_FALSE(r.carry) << paragraphs;
        return r.ax;
    }
    // Free blocks of these sizes from low to high memory, each followed by
    // a small block in use, and the rest of memory taken: returns their
    // segments.
    std::vector<uint16_t> lay_out_free_blocks(const std::vector<uint16_t>& sizes) {
        std::vector<uint16_t> segs;
        for (uint16_t s : sizes) {
            segs.push_back(dos_alloc(s));
            dos_alloc(0x10);
        }
        const pc::int_regs probe = dos(0x4800, 0xFF00);
        EXPECT_TRUE(probe.carry);
        if (probe.bx > 0) dos_alloc(probe.bx);
        for (uint16_t s : segs) EXPECT_FALSE(dos(0x4900, 0, s).carry);
        return segs;
    }
};

// Three free blocks, the middle one largest: both of the driver's blocks
// must come from its top end, leaving its lower part in one piece.
TEST_F(session_blocks, blocks_come_from_the_top_of_the_largest_free_block) {
    const uint16_t small = dos_alloc(0x1000);
    dos_alloc(0x10);
    const uint16_t big = dos_alloc(0x4000);
    dos_alloc(0x10);
    const uint16_t rest = m().dos.largest_free();
    ASSERT_LT(rest, 0x4000);
    EXPECT_FALSE(dos(0x4900, 0, small).carry);
    EXPECT_FALSE(dos(0x4900, 0, big).carry);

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
        if (b.mcb == big - 1) bottom_free = b.owner == 0 && b.paragraphs > 0x4000 - 2001 - 2056 - 8;
    }
    EXPECT_TRUE(bottom_free) << m().dos.chain_summary();
}

struct layout_case {
    const char* name;
    std::vector<uint16_t> free_sizes;   // low to high; one is the largest
    uint16_t max_divisor;
};

// n lower holes of the scale table's size at max_divisor 2 (401
// paragraphs: each one takes the table), then the largest block.
std::vector<uint16_t> holes_then_largest(unsigned n) {
    std::vector<uint16_t> sizes(n, 401);
    sizes.push_back(2600);
    return sizes;
}

class block_placement : public session_blocks, public ::testing::WithParamInterface<layout_case> {};

// Whatever lies below it, both blocks come from the top of the largest
// free block, its bottom stays one free piece, and no helper block of the
// placement is left behind.
TEST_P(block_placement, both_blocks_sit_at_the_top_of_the_largest_free_block) {
    const layout_case& c = GetParam();
    const std::vector<uint16_t> segs = lay_out_free_blocks(c.free_sizes);
    size_t big = 0;
    for (size_t i = 1; i < segs.size(); ++i) {
        if (c.free_sizes[i] > c.free_sizes[big]) big = i;
    }
    const uint16_t big_seg = segs[big];
    const uint16_t big_end = static_cast<uint16_t>(big_seg + c.free_sizes[big]);
    const auto before = used_blocks();

    ASSERT_EQ(open(c.max_divisor), 0);
    const auto taken = new_blocks(before);
    ASSERT_EQ(taken.size(), c.max_divisor == 1 ? 1u : 2u) << m().dos.chain_summary();
    uint16_t lowest = 0xFFFF;
    for (const auto& [seg, size] : taken) {
        EXPECT_GT(seg, big_seg) << m().dos.chain_summary();
        EXPECT_LE(seg + size, big_end) << m().dos.chain_summary();
        lowest = std::min(lowest, seg);
    }
    // The first block asked for is at the very top (one spare paragraph).
    const uint16_t wb = work_buffer();
    if (c.max_divisor == 1) {
        EXPECT_EQ(wb + 2056 + 1, big_end) << m().dos.chain_summary();
    }
    bool bottom_free = false;
    for (const pc::mcb_info& b : m().dos.chain()) {
        if (b.mcb == big_seg - 1) bottom_free = b.owner == 0 && b.mcb + 1 + b.paragraphs + 1 >= lowest - 2;
    }
    EXPECT_TRUE(bottom_free) << m().dos.chain_summary();
    EXPECT_TRUE(m().dos.chain_intact());

    call("drv_close");
    EXPECT_EQ(used_blocks(), before);
}

INSTANTIATE_TEST_SUITE_P(
    cases, block_placement,
    ::testing::Values(
        // A lower block that holds the work buffer itself.
        layout_case{"lower_block_fits_the_block", {2100, 6000}, 1},
        // A lower block too small for the work buffer but large enough for
        // the spacer that should leave it at the top of the larger one.
        layout_case{"lower_block_fits_only_the_spacer", {3000, 3500}, 1},
        // The table fits a lower block; once it is placed, what is left of
        // the largest block is small enough that the work buffer's spacer
        // fits that lower block.
        layout_case{"table_then_work_buffer_spacer_in_a_lower_block", {2500, 5000}, 10},
        layout_case{"several_lower_blocks", {2100, 1500, 2800, 6000, 900}, 10},
        // More holes below than a fixed number of tries would plug.
        layout_case{"sixty_six_lower_blocks_that_fit_the_table", holes_then_largest(66), 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A refused work buffer: the host's segment word is left as it was, the
// display is not switched and the BIOS mode is not read, so the close that
// follows sets the driver's initial mode 2, not the mode the host had.
TEST_F(session_test, a_refused_work_buffer_reads_no_mode_and_writes_no_segment) {
    reset(pc::machine_config{.bios_mode = 3});
    const host::far_addr seg_word = host().alloc_buffer(2);
    const host::far_addr status = host().alloc_buffer(1);
    m().mem.write16(seg_word.seg, seg_word.off, 0xBEEF);
    m().mem.write8(status.seg, status.off, 0x77);
    m().dos.fail(0x48, 8, 4);   // both tries at the work buffer: probe and spacer
    board().reset_counters();
    host().call_raw(0, {seg_word.seg, seg_word.off, 1, status.seg, status.off});
    EXPECT_EQ(m().mem.read8(status.seg, status.off), 8);
    EXPECT_EQ(m().mem.read16(seg_word.seg, seg_word.off), 0xBEEF);
    EXPECT_FALSE(board().graphics());
    EXPECT_EQ(board().counters().port_writes, 0u);
    EXPECT_EQ(work_buffer(), 0);

    call("drv_close");
    EXPECT_EQ(m().bios.mode(), 2);
    EXPECT_EQ(m().bios.set_mode_calls(), 1u);
}

// drv_free gives the memory back and leaves the display alone; the session
// still counts as open, so the next drv_open only takes memory again.
TEST_F(session_test, free_alone_keeps_graphics_and_the_next_open_does_not_probe) {
    const auto before = used_blocks();
    ASSERT_EQ(open(10), 0);
    board().set_pixel(5, 5, 9);
    board().reset_counters();
    call("drv_free");
    EXPECT_EQ(used_blocks(), before);
    EXPECT_EQ(work_buffer(), 0);
    EXPECT_TRUE(board().graphics());
    EXPECT_EQ(board().counters().port_reads + board().counters().port_writes, 0u);

    const host::call_result r = call("drv_open", {10});
    EXPECT_EQ(output(r, "status"), 0);
    EXPECT_EQ(output(r, "buffer"), work_buffer());
    EXPECT_NE(work_buffer(), 0);
    EXPECT_EQ(new_blocks(before).size(), 2u);
    EXPECT_EQ(m().device.opens(), 1u);
    EXPECT_EQ(board().counters().port_reads + board().counters().port_writes, 0u);
    EXPECT_EQ(px(5, 5), 9);   // no second clear

    call("drv_close");
    EXPECT_FALSE(board().graphics());
    EXPECT_EQ(used_blocks(), before);
}

// A second drv_open on an open session puts back mode 0 and the identity
// map, but the plane mask stays what the host's last call left.
TEST_F(session_test, reopening_sets_mode_0_and_keeps_the_plane_mask) {
    ASSERT_EQ(open(1), 0);
    whole_screen();
    call("drv_set_color", {9});
    call("drv_set_xor_all");   // plane mask 0x0F, XOR
    ASSERT_EQ(open(1), 0);
    EXPECT_EQ(call("drv_get_color").ax & 0xFF, 9);
    board().set_pixel(40, 3, 2);
    for (int i = 0; i < 2; ++i) call("drv_line", {40, 3, 40, 3});
    // All four planes set: not colour 9's two (11), not inverted twice (2).
    EXPECT_EQ(px(40, 3), 15);
}

// The handshake rewrites the block and nothing else: a session that is
// open stays open, the drawing state and the board are untouched.
TEST_F(session_test, a_repeated_handshake_leaves_session_state_and_board_alone) {
    ASSERT_EQ(open(4), 0);
    whole_screen();
    call("drv_set_color", {12});
    call("drv_set_scale", {4});
    const uint16_t wb = work_buffer();
    const std::string chain = m().dos.chain_summary();
    board().reset_counters();
    const host::handshake_result h = host().handshake(0xA55A, 0x1234);
    EXPECT_EQ(h.code, 13);
    EXPECT_EQ(h.word8, 16);
    EXPECT_EQ(board().counters().port_reads + board().counters().port_writes, 0u);
    EXPECT_EQ(board().counters().window_write_bytes, 0u);
    EXPECT_TRUE(board().graphics());
    EXPECT_EQ(m().dos.chain_summary(), chain);
    EXPECT_EQ(work_buffer(), wb);
    EXPECT_EQ(call("drv_get_color").ax & 0xFF, 12);
    EXPECT_EQ(call("drv_get_scale").ax, 4);
    EXPECT_EQ(dot(40, 8), (pixels{{10, 2}}));
    EXPECT_EQ(px(10, 2), 12);
}

} // namespace
} // namespace vuv::test
