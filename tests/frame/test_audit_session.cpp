// Sessions seen from the host's side where the earlier tests leave gaps:
// where the blocks land when free memory is broken up in awkward ways, what
// a refused open leaves in the host's words and the BIOS mode, and what
// drv_free leaves of the display.
#include "tests/frame/frame_test.h"

namespace vuv::test {
namespace {

class audit_session : public frame_test {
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

class block_placement : public audit_session, public ::testing::WithParamInterface<layout_case> {};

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
    if (c.max_divisor == 1) EXPECT_EQ(wb + 2056 + 1, big_end) << m().dos.chain_summary();
    bool bottom_free = false;
    for (const pc::mcb_info& b : m().dos.chain()) {
        if (b.mcb == big_seg - 1) bottom_free = b.owner == 0 && b.mcb + 1 + b.size + 1 >= lowest - 2;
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

} // namespace
} // namespace vuv::test

namespace vuv::test {
namespace {

// A refused work buffer: the host's segment word is left as it was, the
// display is not switched and the BIOS mode is not read, so the close that
// follows sets the driver's initial mode 2, not the mode the host had.
TEST_F(audit_session, a_refused_work_buffer_reads_no_mode_and_writes_no_segment) {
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
TEST_F(audit_session, free_alone_keeps_graphics_and_the_next_open_does_not_probe) {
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
TEST_F(audit_session, reopening_sets_mode_0_and_keeps_the_plane_mask) {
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

} // namespace
} // namespace vuv::test
