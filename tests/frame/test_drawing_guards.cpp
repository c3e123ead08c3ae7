// Two conditions under which no drawing slot may change what a user sees:
// a reversed clip window, which contains no point, and no session, when
// the board's window at B000 shows the host's text screen.
#include "tests/support/driver_test.h"

namespace vuv::test {
namespace {

using host::arg;

struct drawing_call {
    const char* name;
    std::vector<arg> args;
};

std::ostream& operator<<(std::ostream& os, const drawing_call& c) {
    os << c.name;
    for (const arg& a : c.args) {
        if (a.type() == arg::kind::word) os << ' ' << static_cast<int16_t>(a.word());
        else os << " [buffer]";
    }
    return os;
}

// Every slot that draws through the clip window, each the way that
// reaches its own code path (fast paths, fills, outlines, round ends),
// all around the current position (800, 600) and reaching 200 units from it.
std::vector<drawing_call> windowed_calls() {
    std::vector<uint8_t> image(16 * 4, 0xFF);
    return {
        {"drv_line", {600, 600, 1000, 600}},
        {"drv_line", {800, 400, 800, 800}},
        {"drv_line", {600, 400, 1000, 800}},
        {"drv_line_rel", {200, 0}},
        {"drv_line_rel", {0, -200}},
        {"drv_wide_line", {600, 600, 1000, 600}},
        {"drv_wide_line", {800, 400, 800, 800}},
        {"drv_wide_line_rel", {150, 100}},
        {"drv_dashed_line", {600, 600, 1000, 600}},
        {"drv_dashed_line", {800, 400, 800, 800}},
        {"drv_dashed_line_rel", {150, 100}},
        {"drv_oval", {800, 600, 150, 150, 0}},
        {"drv_oval", {800, 600, 150, 150, 1}},
        {"drv_oval", {800, 600, 200, 100, 1}},
        {"drv_oval", {800, 600, 100, 200, 0}},
        {"drv_oval_rel", {0, 0, 120, 120, 1}},
        {"drv_arc", {800, 600, 1000, 600, 800, 800, 150, 20}},
        {"drv_dot_grid", {10}},
        {"drv_dot_grid_ex", {10, 3, 5}},
        {"drv_point_pattern", {3, arg::words({800, 600, 10, 0, 0, 10})}},
        {"drv_raster_image", {arg::bytes(image), 16, 4, -10, -8, 0, 0, 0}},
        {"drv_text_cstr", {10, arg::text("HELLO"), 780, 604}},
        {"drv_text_cstr_rel", {10, arg::text("HELLO"), -20, 4}},
        {"drv_sized_text_cstr", {10, arg::text("HELLO"), 700, 620, 20}},
        {"drv_sized_text_cstr_rel", {10, arg::text("HELLO"), -100, 20, 20}},
        {"drv_text", {arg::text("HELLO"), 780, 604}},
        {"drv_text_rel", {arg::text("HELLO"), -20, 4}},
        {"drv_sized_text", {arg::text("HELLO"), 700, 620, 20}},
        {"drv_sized_text_rel", {arg::text("HELLO"), -100, 20, 20}},
        {"drv_thick_line", {600, 600, 1000, 600, 21, 1}},
        {"drv_thick_line", {800, 400, 800, 800, 21, 1}},
        {"drv_thick_line", {600, 450, 1000, 750, 21, 1}},
        {"drv_thick_line", {600, 450, 1000, 750, 21, 0}},
        {"drv_thick_line", {600, 450, 1000, 750, 31, 2}},
        {"drv_thick_line", {600, 400, 1000, 800, 21, 1}},
        {"drv_thick_line_rel", {150, 100, 15, 2}},
        {"drv_clear_rect", {600, 400, 1000, 800}},
        {"drv_fill_rect", {600, 400, 1000, 800}},
        {"drv_invert_rect", {600, 400, 1000, 800}},
        {"drv_invert_rect", {800, 400, 800, 800}},
        {"drv_clear_rect", {800, 400, 800, 800}},
    };
}

class drawing_guards : public driver_test {
protected:
    // A grey screen, so that clearing shows as well as setting.
    void grey_screen() {
        whole_screen();
        call("drv_clear_rect", {0, 0, 1599, 1279});
        call("drv_set_color", {5});
        call("drv_fill_rect", {0, 0, 1599, 1279});
        call("drv_set_color", {15});
    }
};

TEST_F(drawing_guards, a_reversed_window_draws_nothing_in_any_drawing_slot) {
    // A board just large enough for every shape: less picture to compare.
    pc::machine_config small;
    small.device.width = 1104;
    small.device.height = 880;
    reset(small);
    ASSERT_EQ(open(4), 0);
    struct window {
        int xmin, ymin, xmax, ymax;
    };
    // Reversed in x, in y and in both, with the edges on either side of
    // every shape so that a stretch "between the edges" would show.
    const window reversed[] = {{900, 0, 700, 1279}, {0, 700, 1599, 500}, {900, 700, 700, 500}};
    grey_screen();
    for (const drawing_call& c : windowed_calls()) {
        for (const window& w : reversed) {
            const std::vector<uint8_t> before = board().picture();
            call("drv_set_window", {w.xmin, w.ymin, w.xmax, w.ymax});
            call("drv_move_to", {800, 600});
            call(c.name, c.args);
            EXPECT_TRUE(board().picture() == before)
                << c << " in the window " << w.xmin << " " << w.ymin << " " << w.xmax << " " << w.ymax;
        }
        // The same call in the window over the screen does draw: the case
        // reaches the code it is meant to.
        const std::vector<uint8_t> before = board().picture();
        whole_screen();
        call("drv_move_to", {800, 600});
        call(c.name, c.args);
        EXPECT_FALSE(board().picture() == before) << c << " draws nothing even in the whole screen";
        grey_screen();
    }
}

// The calls above and the ones that draw without the window: the banner,
// the cursor in both styles, a saved area put back.
std::vector<drawing_call> all_drawing_calls() {
    std::vector<drawing_call> calls = windowed_calls();
    calls.push_back({"drv_show_banner", {}});
    calls.push_back({"drv_cursor", {1, 800, 600}});
    calls.push_back({"drv_set_cursor_style", {1, 40}});
    calls.push_back({"drv_cursor", {1, 800, 600}});
    calls.push_back({"drv_cursor", {0, 800, 600}});
    calls.push_back({"drv_set_cursor_style", {0, 0}});
    calls.push_back({"drv_save_area", {600, 400, 1000, 800}});
    calls.push_back({"drv_restore_area", {}});
    calls.push_back({"drv_capture_band", {0, 40}});
    return calls;
}

// Outside a session the window shows the board's text memory, which is the
// host's text screen: not one byte of it may change, whatever is drawn.
TEST_F(drawing_guards, no_drawing_slot_touches_the_text_screen_outside_a_session) {
    const char* const stages[] = {"before drv_open", "after drv_alloc alone", "after drv_close",
                                  "after drv_open answered no board"};
    for (const char* stage : stages) {
        const std::string s = stage;
        reset(pc::machine_config{.device_present = s != "after drv_open answered no board"});
        if (s == "after drv_alloc alone") call("drv_alloc", {4});
        if (s == "after drv_close") {
            ASSERT_EQ(open(4), 0);
            call("drv_save_area", {600, 400, 1000, 800});
            call("drv_close");
        }
        if (s == "after drv_open answered no board") {
            ASSERT_EQ(open(4), 10);
        }
        // The host's screen: text in every cell, attribute 07h.
        for (unsigned i = 0; i < 4000; ++i) m().mem.write8(0xB000, static_cast<uint16_t>(i), i & 1 ? 0x07 : 'A' + i % 26);
        std::vector<uint8_t> text(4000);
        for (unsigned i = 0; i < 4000; ++i) text[i] = board().text_byte(i);
        whole_screen();
        for (const drawing_call& c : all_drawing_calls()) {
            call("drv_move_to", {800, 600});
            call(c.name, c.args);
            for (unsigned i = 0; i < 4000; ++i) {
                ASSERT_EQ(board().text_byte(i), text[i]) << c << " " << s << ", text byte " << i;
            }
        }
        // State setters still work outside a session.
        call("drv_set_color", {9});
        EXPECT_EQ(call("drv_get_color").ax & 0xFF, 9) << s;
        call("drv_move_to", {12, 34});
        call("drv_set_window", {1, 2, 3, 4});
        call("drv_save_state");
        call("drv_set_window", {0, 0, 0, 0});
        call("drv_restore_state");
        EXPECT_EQ(drv().state.place.win_xmax, 3) << s;
        EXPECT_EQ(drv().state.place.pos_x, 12) << s;
    }
}

} // namespace
} // namespace vuv::test
