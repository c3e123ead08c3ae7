// The board probe: what ZOZAVEV$ answers decides the status, the extent and
// the geometry every other routine works with.
#include "tests/frame/frame_test.h"

namespace vuv::test {
namespace {

// Each case pairs the settings a simulated device reports with what the driver must then show. The
// expected values follow from the dimensions: pitch is width / 8 rounded down (1604 gives 200),
// and table is the larger of max_x and max_y plus one, times 20 bytes, in whole paragraphs plus
// one (1600 * 20 / 16 + 1 = 2001).
struct probe_case {
    const char* name;
    pc::zozavev_settings device;
    uint8_t status;
    uint16_t max_x, max_y;
    uint16_t pitch;       // bytes_per_row, as the band record reports it
    uint16_t table;       // scale-table paragraphs of a later session opened with 10
};

// The TEST_F bodies below share this fixture but run without a parameter, so they must not call
// GetParam().
class probe_test : public frame_test, public ::testing::WithParamInterface<probe_case> {};

TEST_P(probe_test, accepts_version_3_and_later_and_derives_the_geometry) {
    const probe_case& c = GetParam();
    reset(pc::machine_config{.device = c.device});
    // Baseline for the leak check: the probe has to close its handle on the refused cases too.
    const unsigned handles = m().dos.open_handles();
    EXPECT_EQ(open(1), c.status);
    const host::call_result extent = call("drv_get_extent");
    EXPECT_EQ(output(extent, "max_x"), c.max_x);
    EXPECT_EQ(output(extent, "max_y"), c.max_y);
    EXPECT_EQ(output(call("drv_capture_band", {0, 0}), "pitch"), c.pitch);
    EXPECT_EQ(m().dos.open_handles(), handles);
    EXPECT_EQ(m().device.closes(), 1u);
    EXPECT_EQ(m().device.opens(), m().device.closes());

    // The larger dimension sizes the next session's table.
    call("drv_close");
    // The snapshot has to come before open(10), because table_block() is handed it to find that
    // session's table.
    const auto before = used_blocks();
    EXPECT_EQ(open(10), c.status);
    EXPECT_EQ(table_block(before), c.table) << m().dos.chain_summary();
}

// Refused cases claim a width of 1024, so an expected 1599 shows that the claim was dropped. Names
// become test name suffixes: keep them unique, with only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    cases, probe_test,
    ::testing::Values(
        probe_case{"standard_board", {}, 0, 1599, 1279, 200, 2001},
        probe_case{"version_0300_accepted", {.width = 1024, .height = 768, .version = 0x0300}, 0, 1023, 767, 128, 1281},
        probe_case{"version_02ff_refused", {.width = 1024, .height = 768, .version = 0x02FF}, 10, 1599, 1279, 200, 2001},
        probe_case{"negative_version_refused", {.width = 1024, .version = 0x8000}, 10, 1599, 1279, 200, 2001},
        probe_case{"taller_than_wide", {.width = 1024, .height = 1280}, 0, 1023, 1279, 128, 1601},
        probe_case{"width_not_a_multiple_of_8", {.width = 1604}, 0, 1603, 1279, 200, 2006},
        // A device claiming more than the frame buffer holds is held to it.
        probe_case{"larger_than_the_frame_buffer", {.width = 0xFFFF, .height = 0x9000, .planes = 60}, 0, 2047, 2047, 256, 2561},
        probe_case{"no_pixels_at_all", {.width = 0, .height = 0}, 0, 0, 0, 0, 2},
        probe_case{"control_read_refused", {.width = 1024, .refuses_read = true}, 10, 1599, 1279, 200, 2001}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(probe_test, no_device_keeps_the_built_in_geometry) {
    reset(pc::machine_config{.device_present = false});
    EXPECT_EQ(open(1), 10);
    const host::call_result extent = call("drv_get_extent");
    EXPECT_EQ(output(extent, "max_x"), 1599);
    EXPECT_EQ(output(extent, "max_y"), 1279);
}

TEST_F(probe_test, a_refused_board_after_an_accepted_one_keeps_its_geometry) {
    reset(pc::machine_config{.device = {.width = 1024, .height = 768}});
    ASSERT_EQ(open(1), 0);
    call("drv_close");
    // Changed in place, because a reset() here would lose the accepted session this test builds
    // on.
    m().device.settings().version = 0x0200;
    // Cleared after the accepted open, so that port_writes counts the refused one alone.
    board().reset_counters();
    EXPECT_EQ(open(1), 10);
    const host::call_result extent = call("drv_get_extent");
    // 1023, not the built-in 1599: a refusal leaves the last accepted geometry standing.
    EXPECT_EQ(output(extent, "max_x"), 1023);
    EXPECT_EQ(output(extent, "max_y"), 767);
    // Refused means absent: the display is not switched.
    EXPECT_EQ(board().counters().port_writes, 0u);
}

TEST_F(probe_test, the_probe_runs_only_when_a_closed_session_opens) {
    ASSERT_EQ(open(1), 0);
    // Opening an already open session succeeds without touching the device, so opens() stays at 1.
    ASSERT_EQ(open(1), 0);
    EXPECT_EQ(m().device.opens(), 1u);
    call("drv_close");
    ASSERT_EQ(open(1), 0);
    EXPECT_EQ(m().device.opens(), 2u);
    EXPECT_EQ(m().device.closes(), 2u);
}

} // namespace
} // namespace vuv::test
