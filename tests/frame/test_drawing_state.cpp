// The drawing state as a host sees it: the scale table in DOS memory, the
// world-to-screen mapping through plot_world_point, save and restore.
#include "driver/frame/drawing_state.h"

#include "tests/frame/frame_test.h"

namespace vuv::test {
namespace {

class drawing_test : public frame_test {
protected:
    // plot_world_point has no slot of its own; it runs here as a slot would.
    void plot(int16_t dx, int16_t dy) {
        door_scope door(m());
        frame::plot_world_point(drv(), dx, dy);
    }
    // Segment and size of the scale table's block, opened with max_divisor.
    uint16_t open_with_table(uint16_t max_divisor, uint16_t* paragraphs = nullptr) {
        const auto before = used_blocks();
        EXPECT_EQ(open(max_divisor), 0);
        uint16_t seg = 0;
        const uint16_t size = table_block(before, &seg);
        if (paragraphs != nullptr) *paragraphs = size;
        return seg;
    }
};

struct table_size_case {
    uint16_t max_divisor;
    uint16_t paragraphs;   // 0: no table
};

class table_size : public drawing_test, public ::testing::WithParamInterface<table_size_case> {};

TEST_P(table_size, block_is_sized_from_divisor_and_larger_dimension) {
    uint16_t paragraphs = 0;
    const uint16_t seg = open_with_table(GetParam().max_divisor, &paragraphs);
    EXPECT_EQ(paragraphs, GetParam().paragraphs) << m().dos.chain_summary();
    if (seg == 0) return;
    // A fresh table answers every index with itself, up to 32768 entries.
    const uint32_t entries = std::min<uint32_t>(paragraphs * 8u, 32768u);
    for (uint32_t i : {0u, 1u, 1599u, entries / 2, entries - 1}) {
        EXPECT_EQ(word_at(seg, static_cast<uint16_t>(2 * i)), i) << "entry " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(cases, table_size,
                         ::testing::Values(table_size_case{1, 0},        // no table at all
                                           table_size_case{0, 4097},     // product 0 -> 32768 entries
                                           table_size_case{20, 4001},    // 32000 words
                                           table_size_case{25, 5001},    // 40000 words, kept
                                           table_size_case{41, 4097}));  // 65600 -> 32768

struct build_case {
    uint16_t divisor;
    uint32_t built;   // entries 0 .. built-1 hold i / divisor
};

class table_build : public drawing_test, public ::testing::WithParamInterface<build_case> {};

TEST_P(table_build, entries_hold_quotients_and_the_rest_is_untouched) {
    const build_case& c = GetParam();
    const uint16_t seg = open_with_table(0);
    ASSERT_NE(seg, 0);
    call("drv_set_scale", {c.divisor});
    EXPECT_EQ(call("drv_get_scale").ax, c.divisor);
    for (uint32_t i : {0u, 1u, c.divisor - 1u, uint32_t{c.divisor}, c.built / 2, c.built - 1}) {
        EXPECT_EQ(word_at(seg, static_cast<uint16_t>(2 * i)), i / c.divisor) << "entry " << i;
    }
    for (uint32_t i : {c.built, c.built + 1, 32767u}) {
        EXPECT_EQ(word_at(seg, static_cast<uint16_t>(2 * i)), i) << "entry " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(cases, table_build,
                         ::testing::Values(build_case{10, 16000},    // 1600 values x 10
                                           build_case{25, 32750},    // 1310 values x 25
                                           build_case{50, 32750},    // 655 values x 50
                                           build_case{3, 4800}));

TEST_F(drawing_test, returning_to_a_divisor_does_not_rebuild) {
    const uint16_t seg = open_with_table(8);
    call("drv_set_scale", {4});
    EXPECT_EQ(word_at(seg, 2 * 9), 2);
    call("drv_set_scale", {1});
    m().mem.write16(seg, 2 * 9, 0xBEEF);   // a rebuild would overwrite this
    call("drv_set_scale", {4});
    EXPECT_EQ(word_at(seg, 2 * 9), 0xBEEF);
    EXPECT_EQ(call("drv_get_scale").ax, 4);
    call("drv_set_scale", {5});
    EXPECT_EQ(word_at(seg, 2 * 9), 1);
}

TEST_F(drawing_test, divisors_ffff_and_0_build_nothing_but_are_stored) {
    const uint16_t seg = open_with_table(0);
    for (uint16_t d : {0xFFFF, 0}) {
        call("drv_set_scale", {d});
        EXPECT_EQ(call("drv_get_scale").ax, d);
        EXPECT_EQ(word_at(seg, 2 * 5000), 5000);
    }
    // Divisor 0 maps through the table as allocated (entry i = i), no
    // division anywhere.
    whole_screen();
    call("drv_set_window", {0, 0, 30000, 30000});
    plot(37, 5);
    EXPECT_EQ(lit(), (std::vector<std::pair<unsigned, unsigned>>{{37, 5}}));
}

// Where the table cannot answer, the mapping computes the quotient itself
// and never reads or writes past the table's block.
TEST_F(drawing_test, scaling_without_a_table_computes_the_quotient) {
    ASSERT_EQ(open(1), 0);
    const auto blocks = used_blocks();
    whole_screen();
    call("drv_set_window", {0, 0, 30000, 30000});
    call("drv_set_scale", {10});
    EXPECT_EQ(call("drv_get_scale").ax, 10);
    plot(1234, 567);
    EXPECT_EQ(lit(), (std::vector<std::pair<unsigned, unsigned>>{{123, 56}}));
    EXPECT_EQ(used_blocks(), blocks);
    EXPECT_TRUE(m().dos.chain_intact());
}

TEST_F(drawing_test, a_divisor_beyond_the_tables_size_stays_inside_its_block) {
    uint16_t paragraphs = 0;
    const uint16_t seg = open_with_table(2, &paragraphs);   // 3200 words: 401 paragraphs
    ASSERT_EQ(paragraphs, 401);
    // The paragraph after the block is the next MCB: it must survive.
    std::vector<uint8_t> next(16);
    for (unsigned i = 0; i < 16; ++i) next[i] = m().mem.read8(static_cast<uint16_t>(seg + paragraphs), i);
    call("drv_set_scale", {10});
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(m().mem.read8(static_cast<uint16_t>(seg + paragraphs), i), next[i]);
    EXPECT_TRUE(m().dos.chain_intact());
    EXPECT_EQ(word_at(seg, 2 * 3207), 320);   // the last entry of the block, built

    whole_screen();
    call("drv_set_window", {0, 0, 30000, 30000});
    plot(25, 0);        // inside the block: the table
    plot(15009, 0);     // far beyond it: computed
    EXPECT_EQ(lit(), (std::vector<std::pair<unsigned, unsigned>>{{2, 0}, {1500, 0}}));
}

TEST_F(drawing_test, mapping_subtracts_the_window_scales_and_adds_the_offset) {
    open_with_table(4);
    whole_screen();
    call("drv_set_window", {-400, 100, 4000, 4000});
    call("drv_set_offset", {30, 7});
    call("drv_set_scale", {4});
    call("drv_move_to", {-400, 100});
    plot(0, 0);     // the window's corner lands on the offset
    plot(403, 9);   // (803 / 4, 9 / 4)
    EXPECT_EQ(lit(), (std::vector<std::pair<unsigned, unsigned>>{{30, 7}, {130, 9}}));
}

struct clip_case {
    int16_t x, y;
    bool drawn;
};

TEST_F(drawing_test, points_on_the_window_edge_are_drawn_and_beyond_it_not) {
    ASSERT_EQ(open(1), 0);
    whole_screen();
    call("drv_set_window", {10, 20, 30, 40});
    const clip_case cases[] = {
        {30, 20, true}, {10, 40, true}, {31, 20, false}, {30, 19, false},
        {9, 30, false}, {20, 41, false}, {-32768, 30, false}, {20, 32767, false},
    };
    for (const clip_case& c : cases) {
        board().reset_counters();
        call("drv_move_to", {c.x, c.y});
        plot(0, 0);
        EXPECT_EQ(board().counters().window_write_bytes != 0, c.drawn) << c.x << "," << c.y;
    }
    EXPECT_EQ(lit(), (std::vector<std::pair<unsigned, unsigned>>{{20, 0}, {0, 20}}));

    call("drv_set_window", {30, 0, 10, 40});   // reversed: holds no point
    board().reset_counters();
    call("drv_move_to", {20, 10});
    plot(0, 0);
    EXPECT_EQ(board().counters().window_write_bytes, 0u);
}

TEST_F(drawing_test, position_moves_wrap_at_16_bits) {
    ASSERT_EQ(open(1), 0);
    whole_screen();
    call("drv_set_window", {-32768, -32768, -32700, -32700});
    call("drv_move_to", {32767, -32768});
    call("drv_move_rel", {1, 0});
    plot(0, 0);
    call("drv_move_rel", {-32768, 3});   // -32768 - 32768 wraps to 0: outside
    plot(0, 0);
    call("drv_move_to", {32767, 32767});
    plot(2, 5);                          // the delta wraps too
    EXPECT_EQ(lit(), (std::vector<std::pair<unsigned, unsigned>>{{0, 0}, {1, 4}}));
}

TEST_F(drawing_test, restore_before_any_save_gives_the_initial_state) {
    open_with_table(4);
    call("drv_set_color", {3});
    call("drv_set_scale", {4});
    call("drv_set_window", {5, 5, 9, 9});
    call("drv_set_offset", {100, 100});
    call("drv_move_to", {7, 7});
    call("drv_restore_state");
    EXPECT_EQ(call("drv_get_color").ax & 0xFF, 15);
    EXPECT_EQ(call("drv_get_scale").ax, 1);
    // Window 0..0, offset 0, position 0: only the origin can be plotted.
    plot(0, 0);
    plot(1, 0);
    EXPECT_EQ(lit(), (std::vector<std::pair<unsigned, unsigned>>{{0, 0}}));
    EXPECT_EQ(px(0, 0), 15);
}

TEST_F(drawing_test, restore_brings_back_the_state_and_rebuilds_the_table) {
    const uint16_t seg = open_with_table(8);
    whole_screen();
    call("drv_set_color", {9});
    call("drv_set_scale", {4});
    call("drv_set_window", {0, 0, 6000, 5000});
    call("drv_set_offset", {10, 20});
    call("drv_move_to", {400, 80});
    call("drv_save_state");

    call("drv_set_color", {12});
    call("drv_set_scale", {8});    // the table now holds eighths
    call("drv_set_window", {0, 0, 1, 1});
    call("drv_set_offset", {0, 0});
    call("drv_move_to", {0, 0});
    call("drv_restore_state");

    EXPECT_EQ(call("drv_get_color").ax & 0xFF, 9);
    EXPECT_EQ(call("drv_get_scale").ax, 4);
    EXPECT_EQ(word_at(seg, 2 * 12), 3);
    plot(4, 0);
    EXPECT_EQ(lit(), (std::vector<std::pair<unsigned, unsigned>>{{111, 40}}));
    EXPECT_EQ(px(111, 40), 9);
}

TEST_F(drawing_test, restore_passes_the_saved_colour_through_the_current_map) {
    ASSERT_EQ(open(1), 0);
    call("drv_set_color", {5});
    call("drv_save_state");
    call("drv_set_xor_all");
    call("drv_restore_state");
    EXPECT_EQ(call("drv_get_color").ax & 0xFF, 15);
}

TEST_F(drawing_test, extent_is_the_built_in_screen_until_a_board_answers) {
    reset(pc::machine_config{.device = {.width = 1024, .height = 768}});
    host::call_result r = call("drv_get_extent");
    EXPECT_EQ(output(r, "max_x"), 1599);
    EXPECT_EQ(output(r, "max_y"), 1279);
    ASSERT_EQ(open(1), 0);
    r = call("drv_get_extent");
    EXPECT_EQ(output(r, "max_x"), 1023);
    EXPECT_EQ(output(r, "max_y"), 767);
}

// Right after allocation the table has never been built: 0xFFFF is the
// divisor it is marked as built for, so nothing is built and the mapping
// reads the entries as allocated (entry i = i). The next divisor builds.
TEST_F(drawing_test, divisor_ffff_after_allocation_maps_through_the_fresh_table) {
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

} // namespace
} // namespace vuv::test
