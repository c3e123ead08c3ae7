// Drawing state, colour map and handshake cases the earlier tests leave
// open, each seen on the board's pixels or in the host's words.
#include "tests/frame/frame_test.h"

namespace vuv::test {
namespace {

class audit_state : public frame_test {
protected:
    // The pixels a one-point line at (x, y) lights, on a cleared screen.
    std::vector<std::pair<unsigned, unsigned>> dot(int16_t x, int16_t y) {
        for (const auto& [px_x, px_y] : lit()) board().set_pixel(px_x, px_y, 0);
        call("drv_line", {x, y, x, y});
        return lit();
    }
    using pixels = std::vector<std::pair<unsigned, unsigned>>;
};

// Right after allocation the table has never been built: 0xFFFF is the
// divisor it is marked as built for, so nothing is built and the mapping
// reads the entries as allocated (entry i = i). The next divisor builds.
TEST_F(audit_state, divisor_ffff_after_allocation_maps_through_the_fresh_table) {
    ASSERT_EQ(open(0), 0);
    whole_screen();
    call("drv_set_window", {0, 0, 30000, 30000});
    call("drv_set_scale", {0xFFFF});
    EXPECT_EQ(call("drv_get_scale").ax, 0xFFFF);
    EXPECT_EQ(dot(1234, 567), (pixels{{1234, 567}}));
    call("drv_set_scale", {4});
    EXPECT_EQ(dot(1234, 567), (pixels{{308, 141}}));
    // Back to 0xFFFF: now a real rebuild for 0xFFFF (N = 0: nothing
    // written), so entries keep the quarters just built.
    call("drv_set_scale", {0xFFFF});
    EXPECT_EQ(dot(1234, 567), (pixels{{308, 141}}));
}

// drv_set_xor_mode puts the identity map back but, like
// drv_set_normal_mode, leaves colour and plane mask for the next colour.
TEST_F(audit_state, xor_mode_after_xor_all_restores_the_map_and_keeps_the_mask) {
    ASSERT_EQ(open(1), 0);
    whole_screen();
    call("drv_set_color", {10});
    call("drv_set_xor_all");
    call("drv_set_xor_mode");
    EXPECT_EQ(call("drv_get_color").ax & 0xFF, 10);
    board().set_pixel(7, 7, 0x3);
    call("drv_line", {7, 7, 7, 7});
    EXPECT_EQ(px(7, 7), 0xC);   // all four planes inverted, not colour 10's
    call("drv_set_color", {5});
    EXPECT_EQ(call("drv_get_color").ax & 0xFF, 5);   // identity again, not 15
    call("drv_line", {7, 7, 7, 7});
    EXPECT_EQ(px(7, 7), 0x4);   // plane 0 alone inverted
}

// The handshake rewrites the block and nothing else: a session that is
// open stays open, the drawing state and the board are untouched.
TEST_F(audit_state, a_repeated_handshake_leaves_session_state_and_board_alone) {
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
