// The installed library as a program sees it: only <vuv/vuv.h>, only what
// the board shows, what DOS holds and what the calls return.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <vuv/vuv.h>

namespace {

// The host's options with the board named as `vuv run --board` names it.
vuv::session_options on_board(const char* board) {
    // The default options already hold a board, which this replaces whole. parse throws vuv::error
    // on text it cannot take, so a misspelt board ends the test before any session is made.
    vuv::session_options o;
    o.board = vuv::board_options::parse(board);
    return o;
}

// A session with a work buffer and the whole screen as its window.
vuv::session open_session(vuv::session_options o = {}) {
    // The order matters: the driver is opened first, then given a window and a colour. Until a
    // window is set it stays at 0,0..0,0, where only world point (0, 0) can draw, so without this
    // step nearly every drawing test would see a blank screen.
    vuv::session s(o);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
    // function has to return a session.
    EXPECT_EQ(s.call("drv_open", {1}).get("status"), 0);
    // The window's corners are inclusive, hence the -1: a 320 x 200 board gets 0,0..319,199. The
    // casts make the sizes signed before the subtraction.
    s.call("drv_set_window", {0, 0, static_cast<int>(s.width()) - 1, static_cast<int>(s.height()) - 1});
    // Tests that draw without setting a colour rely on this 15 when they look at single pixels.
    s.call("drv_set_color", {15});
    return s;
}

// Counts pixels that differ from colour 0, the untouched screen. Tests use it to show that
// something was drawn before they compare two pictures, since two blank ones would also be equal.
unsigned nonzero(const vuv::session& s) {
    unsigned n = 0;
    for (uint8_t v : s.pixels()) n += v != 0;
    return n;
}

// Makes the call and returns the text of its vuv::error. A call that succeeds gives "(no error)",
// so a caller searching for a message fails with something readable. Exceptions of other types
// pass through.
std::string error_of(vuv::session& s, const std::string& slot, const std::vector<vuv::arg>& args) {
    try {
        s.call(slot, args);
    } catch (const vuv::error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(api_session, board_settings_reach_the_driver_and_the_picture) {
    struct case_t {
        const char* what;
        // nullopt means a machine with no board in it, which is not the same as a default
        // board_options.
        std::optional<vuv::board_options> board;
        uint16_t status;            // what drv_open reports
        unsigned max_x, max_y;      // what drv_get_extent reports
        unsigned width, height;     // the visible picture
    };
    // A board that cannot be used does not stop the session from being made: drv_open reports
    // status 10, and extent and picture stay at the 1600 x 1280 default. Only the 800 x 600 case
    // changes the size.
    vuv::board_options small = vuv::board_options::parse("800x600x4");
    vuv::board_options refusing;
    refusing.refuses_read = true;
    vuv::board_options old = vuv::board_options::parse("1600x1280x4@0x0200");
    const case_t cases[] = {
        {"default board", vuv::board_options{}, 0, 1599, 1279, 1600, 1280},
        {"800 x 600", small, 0, 799, 599, 800, 600},
        {"no board", std::nullopt, 10, 1599, 1279, 1600, 1280},
        {"board refuses its read", refusing, 10, 1599, 1279, 1600, 1280},
        {"board too old", old, 10, 1599, 1279, 1600, 1280},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        vuv::session_options o;
        o.board = c.board;
        vuv::session s(o);
        const vuv::call_result opened = s.call("drv_open", {1});
        // EXPECT lets the loop go on after a mismatch, so one run shows which boards are wrong;
        // SCOPED_TRACE adds the case's name to each failure.
        EXPECT_EQ(opened.get("status"), c.status);
        const vuv::call_result extent = s.call("drv_get_extent");
        EXPECT_EQ(extent.get("max_x"), c.max_x);
        EXPECT_EQ(extent.get("max_y"), c.max_y);
        EXPECT_EQ(s.width(), c.width);
        EXPECT_EQ(s.height(), c.height);
        // There is one byte per pixel whatever the number of planes, so 1600 x 1280 gives 2048000
        // entries. size_t widens the product before multiplying.
        EXPECT_EQ(s.pixels().size(), size_t{c.width} * c.height);
    }
}

TEST(api_session, the_host_starts_in_the_bios_mode_asked_for) {
    // The BIOS keeps its current mode at 0040:0049.
    for (uint8_t mode : {uint8_t{3}, uint8_t{7}}) {
        vuv::session_options o;
        o.bios_mode = mode;
        vuv::session s(o);
        EXPECT_EQ(s.read_memory(0x40, 0x49, 1).at(0), mode);
        // Mode 2 differs from both starting modes, so the second read passes only if the byte in
        // low memory follows the change on a running session.
        s.bios_mode(2);
        EXPECT_EQ(s.read_memory(0x40, 0x49, 1).at(0), 2);
    }
}

TEST(api_session, board_text_is_parsed_as_the_command_line_takes_it) {
    // The form is width x height x planes, with an optional version after the @. The version may
    // be written in hex.
    const vuv::board_options b = vuv::board_options::parse("1024x768x4@0x0310");
    EXPECT_EQ(b.width, 1024);
    EXPECT_EQ(b.height, 768);
    EXPECT_EQ(b.planes, 4);
    EXPECT_EQ(b.version, 0x0310);
    // Each text breaks the form in one place: a missing or empty part, a letter, a sign, a space,
    // or a number too large. 0x10000 is one more than a 16-bit version can hold.
    for (const char* bad : {"", "1600x1280", "1600x1280x", "ax1280x4", "1600x1280x4@", "70000x1280x4",
                            "-1x1280x4", "1600x1280x4@0x10000", "1600 x1280x4"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(vuv::board_options::parse(bad), vuv::error);
    }
    // The frame buffer holds 2048 x 2048 pixels a plane: a larger board is refused when read...
    EXPECT_EQ(vuv::board_options::parse("2048x2048x4").width, 2048);
    // Caught by hand and not with EXPECT_THROW, because the wording is compared too. 65535 is
    // itself a readable number, so it is the frame buffer limit that refuses this board.
    try {
        vuv::board_options::parse("65535x65535x4");
        ADD_FAILURE() << "a 65535 x 65535 board";
    } catch (const vuv::error& e) {
        EXPECT_STREQ(e.what(), "a board shows at most 2048 x 2048 pixels (its frame buffer holds no more), not 65535 x 65535");
    }
    // ... and when set by hand.
    vuv::session_options o;
    // Writing the field goes round parse, so the session's constructor has to check the size
    // itself. 2049 is one line over the limit.
    o.board->height = 2049;
    EXPECT_THROW(vuv::session{o}, vuv::error);
}

TEST(api_session, options_a_session_cannot_start_with_are_refused) {
    EXPECT_EQ(vuv::cpus(), (std::vector<std::string>{"native", "x86"}));
    struct case_t {
        const char* what;
        vuv::session_options o;
        const char* says;
    } cases[] = {
        {"unknown cpu", {}, "native"},
        {"a record longer than 36 bytes", {}, "36"},
        {"not an MZ file", {}, "MZ"},
    };
    // The cases start from default options and change one field each, so a refusal can only come
    // from that field.
    cases[0].o.cpu = "z80";
    cases[1].o.board->sends = 37;
    // The signature is right but five bytes cannot hold an MZ header, so looking at the first two
    // letters is not enough to accept an image.
    cases[2].o.image = {'M', 'Z', 1, 2, 3};
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            vuv::session s(c.o);
            ADD_FAILURE() << "the session started";
        } catch (const vuv::error& e) {
            // Only the telling word is searched for, so the rest of the message may be reworded
            // without breaking the test.
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST(api_session, the_genuine_image_on_the_emulated_cpu_draws_what_the_native_one_draws) {
    vuv::session_options o;
    o.cpu = "x86";
    vuv::session native = open_session(), x86 = open_session(o);
    // The calls run in this order on the same two sessions, and pictures and driver state build
    // up: the scale set in the middle is what drv_get_scale then reads, and it is still in force
    // for the calls after it.
    const std::vector<std::pair<std::string, std::vector<vuv::arg>>> calls = {
        {"drv_line", {10, 20, 300, 40}},
        {"drv_oval", {400, 300, 80, 50, 1}},
        {"drv_text", {"Hello", 100, 200}},
        {"drv_thick_line", {500, 500, 700, 650, 15, 2}},
        {"drv_set_scale", {2}},
        {"drv_get_scale", {}},
        {"drv_get_extent", {}},
        {"drv_invert_rect", {0, 0, 500, 400}},
    };
    for (const auto& [slot, args] : calls) {
        SCOPED_TRACE(slot);
        const vuv::call_result a = native.call(slot, args), b = x86.call(slot, args);
        for (const char* key : {"divisor", "max_x", "max_y", "status", "color"}) {
            // Only the results the native call has are compared. If the emulated one lacked such a
            // key, its get would throw and end the test, so a missing result does not pass unseen.
            if (a.has(key)) {
                EXPECT_EQ(a.get(key), b.get(key)) << key;
            }
        }
        // Compared after each call, not once at the end, so the trace names the first slot that
        // draws differently. ASSERT stops there because later pictures would carry the same
        // difference.
        ASSERT_TRUE(native.pixels() == x86.pixels());
    }
}

TEST(api_session, a_slot_by_number_draws_what_it_draws_by_name) {
    vuv::session by_name = open_session();
    vuv::session by_number = open_session();
    by_name.call("drv_line", {10, 20, 300, 40});
    // 28 is the slot number of drv_line.
    by_number.call(28u, {10, 20, 300, 40});
    EXPECT_EQ(by_name.pixel(10, 20), 15);
    EXPECT_EQ(by_name.pixel(300, 40), 15);
    // From x = 10 to x = 300 the line crosses 291 columns, and at least one pixel in each makes
    // more than 290. This also rules out two blank pictures comparing equal below.
    EXPECT_GT(nonzero(by_name), 290u);
    EXPECT_EQ(by_name.pixels(), by_number.pixels());
}

TEST(api_session, results_come_back_by_name) {
    vuv::session s = open_session();
    const vuv::call_result work = s.call("drv_get_work_buffer");
    ASSERT_TRUE(work.has("ptr"));
    // The pointer comes back in two parts: "ptr" is the offset and the dx register holds the
    // segment.
    EXPECT_NE(work.dx, 0) << "the work buffer's segment";
    s.call("drv_set_color", {9});
    EXPECT_EQ(s.call("drv_get_color").get("color"), 9);
    s.call("drv_set_scale", {1});
    EXPECT_EQ(s.call("drv_get_scale").get("divisor"), 1);
    const vuv::call_result band = s.call("drv_capture_band", {0, 16});
    // The captured band lies in the driver's own work buffer, so both calls must name the same
    // segment.
    EXPECT_EQ(band.get("segment"), work.dx);
    // The pitch is in bytes at eight pixels each: 1600 / 8 = 200.
    EXPECT_EQ(band.get("pitch"), 200);
    char line[80];
    std::snprintf(line, sizeof line, "drv_capture_band: offset=%u segment=0x%04X pitch=200", band.get("offset"),
                  band.get("segment"));
    EXPECT_EQ(band.format(), line);
    // Asking for a result the slot does not give throws and does not return 0, so a wrong name
    // cannot be taken for a status of success.
    EXPECT_FALSE(band.has("status"));
    EXPECT_THROW(band.get("status"), vuv::error);
}

TEST(api_session, text_gets_the_length_byte_or_the_nul_the_slot_takes) {
    // The same word three ways: text to a length-prefixed parameter, text to
    // a NUL-terminated one, and bytes with the length byte supplied.
    vuv::session lstr = open_session(), cstr = open_session(), raw = open_session();
    lstr.call("drv_text", {"Hello", 100, 200});
    cstr.call("drv_text_cstr", {10, "Hello", 100, 200});
    raw.call("drv_text", {vuv::arg::bytes({5, 'H', 'e', 'l', 'l', 'o'}), 100, 200});
    // Without this check the two comparisons below would also hold if none of the sessions had
    // drawn anything.
    EXPECT_GT(nonzero(lstr), 20u);
    EXPECT_EQ(cstr.pixels(), lstr.pixels());
    EXPECT_EQ(raw.pixels(), lstr.pixels());
    // Bytes without a length byte are not text: the first letter is taken as
    // the length, and something else is drawn.
    vuv::session wrong = open_session();
    // 'H' is 72, so the driver takes the string to be 72 characters long, although only four
    // letters follow.
    wrong.call("drv_text", {vuv::arg::bytes({'H', 'e', 'l', 'l', 'o'}), 100, 200});
    EXPECT_NE(wrong.pixels(), lstr.pixels());
}

TEST(api_session, a_word_list_is_passed_as_little_endian_words) {
    vuv::session s = open_session();
    // A point, then offsets from it; negative offsets are two's complement words.
    s.call("drv_point_pattern", {3, vuv::arg::words({100, 120, 40, -20, -5, 65535})});
    EXPECT_EQ(s.pixel(100, 120), 15);
    EXPECT_EQ(s.pixel(140, 100), 15);
    // Both offsets count from the first point, not from the one before: 100 - 5 = 95 and 120 - 1 =
    // 119, with 65535 read as -1. Chained offsets would have put this point at (135, 99).
    EXPECT_EQ(s.pixel(95, 119), 15);
    EXPECT_EQ(nonzero(s), 3u);
    // A word may be given signed or unsigned, so -32768..65535 is taken. These two values lie one
    // step outside each end.
    EXPECT_THROW(vuv::arg::words({1, 65536}), vuv::error);
    EXPECT_THROW(vuv::arg::words({-32769}), vuv::error);
}

TEST(api_session, bad_calls_are_refused_and_say_why) {
    vuv::session s = open_session();
    using K = vuv::error::kind;
    // The message is compared whole, as it is what a user reads. param names the argument at fault
    // and is empty when the count or the slot name is wrong. The limits are tried one step over:
    // 256 characters where a length byte holds 255, and 0xFFE1 = 65505 bytes where 65504 fit.
    struct case_t {
        const char* slot;
        std::vector<vuv::arg> args;
        const char* message;
        K kind;
        const char* param;
    } cases[] = {
        {"drv_line", {1, 2, 3}, "drv_line takes 4 arguments (x1 y1 x2 y2), got 3", K::argument_count, ""},
        {"drv_close", {1}, "drv_close takes no arguments, got 1", K::argument_count, ""},
        {"drv_set_color", {}, "drv_set_color takes 1 argument (color), got 0", K::argument_count, ""},
        {"drv_lin", {1, 2, 3, 4}, "unknown slot drv_lin; did you mean drv_line?", K::unknown_slot, ""},
        {"qqqqqqqqqqqqqqqq", {}, "unknown slot qqqqqqqqqqqqqqqq", K::unknown_slot, ""},
        {"drv_line", {1, 2, 3, 70000}, "argument y2 of drv_line: 70000 is outside -32768..65535", K::argument_range, "y2"},
        {"drv_line", {-32769, 2, 3, 4}, "argument x1 of drv_line: -32769 is outside -32768..65535", K::argument_range, "x1"},
        {"drv_line", {"1", 2, 3, 4}, "argument x1 of drv_line is a number, not a buffer", K::argument_type, "x1"},
        {"drv_text", {7, 1, 2}, "argument string of drv_text is a buffer (text, bytes or words), not a number",
         K::argument_type, "string"},
        {"drv_text", {std::string(256, 'A'), 1, 2},
         "argument string of drv_text: a length-prefixed string holds at most 255 characters, not 256",
         K::argument_range, "string"},
        {"drv_point_pattern", {1, vuv::arg::bytes(std::vector<uint8_t>(0xFFE1))},
         "argument points of drv_point_pattern: 65505 bytes, more than the 65504 the host's buffer holds",
         K::argument_range, "points"},
    };
    // The cases share one session, so the blank-screen check further down covers them together: a
    // refused call must leave no mark.
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            s.call(c.slot, c.args);
            ADD_FAILURE() << "not refused";
        } catch (const vuv::error& e) {
            EXPECT_EQ(e.what(), std::string(c.message));
            // The kinds are compared by name so that a failure prints words and not enum numbers.
            EXPECT_STREQ(vuv::kind_name(e.type()), vuv::kind_name(c.kind));
            EXPECT_EQ(e.param(), c.param);
        }
    }
    // The typed members refuse the same way.
    try {
        // The 70000 must reach the range check unshortened. If the typed member cut it to 16 bits
        // first, it would arrive as 4464 and be accepted.
        s.drv_line(0, 0, 0, 70000);
        ADD_FAILURE() << "not refused";
    } catch (const vuv::error& e) {
        EXPECT_EQ(e.type(), K::argument_range);
        EXPECT_EQ(e.param(), "y2");
    }
    // Slots are numbered 0 to 51, so 52 is the first number that names none.
    EXPECT_THROW(s.call(52u), vuv::error);
    // The extremes of the range are taken, and nothing refused was drawn.
    EXPECT_EQ(nonzero(s), 0u);
    s.call("drv_line", {-32768, 3, 5, 3});
    s.call("drv_line", {65535, 7, 5, 7});   // 65535 is -1
    EXPECT_EQ(s.pixel(0, 3), 15);
    EXPECT_EQ(s.pixel(0, 7), 15);
    // Both lines are clipped at the left edge, leaving x = 0..5 in each row: 6 + 6 = 12 pixels.
    EXPECT_EQ(nonzero(s), 12u);
    // A call that breaks the convention (too few words pushed) is reported.
    try {
        // call_raw pushes the words as given and does not count them against the slot's four
        // parameters, so the error comes from running the driver (kind driver) and not from the
        // argument check.
        s.call_raw(28, {1, 2, 3});
        ADD_FAILURE() << "not refused";
    } catch (const vuv::error& e) {
        EXPECT_EQ(e.type(), K::driver) << e.what();
    }
    // ... and the session still works afterwards.
    s.call("drv_line", {0, 10, 0, 20});
    EXPECT_EQ(s.pixel(0, 15), 15);
}

TEST(api_session, pixels_are_read_on_the_screen_only) {
    vuv::session s = open_session(on_board("640x480x4"));
    s.call("drv_fill_rect", {630, 470, 639, 479});
    EXPECT_EQ(s.pixel(639, 479), 15);
    // Pixels lie row by row, so (x, y) is at y * width + x. Here that is 479 * 640 + 639 = 307199,
    // the last of 307200.
    EXPECT_EQ(s.pixels()[479 * 640 + 639], 15);
    // (629, 470) is the pixel just left of the filled rectangle, which shows that its left edge is
    // where it was asked for.
    EXPECT_EQ(s.pixels()[470 * 640 + 629], 0);
    // x has to be checked on its own: in a row-by-row array, index 640 is a valid entry, the first
    // pixel of row 1.
    EXPECT_THROW(s.pixel(640, 0), vuv::error);
    EXPECT_THROW(s.pixel(0, 480), vuv::error);
    EXPECT_THROW(s.pixel(5000, 5000), vuv::error);
}

// A greyscale PNG as width, height and its grey values row by row.
struct grey_file {
    // Zero sizes stand for a picture that could not be read.
    unsigned width = 0, height = 0;
    std::vector<uint8_t> grey;
};

// Gives back an empty picture when the file cannot be opened or is not 8-bit grey, so the callers'
// size check fails instead of wrong values being compared.
grey_file read_grey(const std::string& path) {
    grey_file g;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return g;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    // IDENTITY leaves the samples as the file stores them, so the colour type and depth tested
    // next are what write_png wrote and not the result of a conversion.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) == 8) {
        g.width = png_get_image_width(png, info);
        g.height = png_get_image_height(png, info);
        png_bytepp rows = png_get_rows(png, info);
        // The rows belong to libpng and go when the read structure is destroyed below, so they are
        // copied out here. At 8 bits of grey a row is exactly width bytes.
        for (unsigned y = 0; y < g.height; ++y) g.grey.insert(g.grey.end(), rows[y], rows[y] + g.width);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return g;
}

TEST(api_session, the_png_is_the_picture_in_grey_cropped_and_scaled_as_asked) {
    vuv::session s = open_session(on_board("320x200x4"));
    // A colour between 0 and 15 shows that the greys are graded and not just black and white.
    s.call("drv_set_color", {5});
    s.call("drv_fill_rect", {10, 10, 19, 19});
    s.call("drv_set_color", {15});
    s.call("drv_line", {0, 199, 319, 199});
    // The reference is taken once, after the last drawing call; the PNGs below are all written
    // from this same screen.
    const std::vector<uint8_t> pic = s.pixels();
    ASSERT_NE(pic[15 * 320 + 15], 0);
    const std::string path = (std::filesystem::temp_directory_path() / "vuv_api_test.png").string();

    // png_options lists scale, crop x, crop y, crop width and crop height. Fields left out keep
    // their defaults, which give the whole screen at scale 1. The last case ends exactly at the
    // corner: 300 + 20 = 320 and 190 + 10 = 200.
    struct case_t {
        const char* what;
        vuv::png_options o;
        unsigned width, height;
    } cases[] = {
        {"whole screen", {}, 320, 200},
        {"scaled by 3", {3}, 960, 600},
        {"cropped", {1, 8, 12, 20, 5}, 20, 5},
        {"cropped and scaled", {2, 300, 190, 20, 10}, 40, 20},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        s.write_png(path, c.o);
        const grey_file g = read_grey(path);
        // The sizes must match before the loop below, which uses them to index both pictures.
        ASSERT_EQ(g.width, c.width);
        ASSERT_EQ(g.height, c.height);
        const unsigned scale = c.o.scale, x0 = c.o.crop_x, y0 = c.o.crop_y;
        unsigned differing = 0;
        // Each file pixel is traced back to the screen pixel it enlarges, and colour c must appear
        // as grey 17 * c, so 15 gives 255. In the last case file pixel (39, 19) comes from (300 +
        // 19, 190 + 9) = (319, 199), the end of the line.
        for (unsigned y = 0; y < g.height; ++y)
            for (unsigned x = 0; x < g.width; ++x)
                differing += g.grey[y * g.width + x] != 17 * pic[(y0 + y / scale) * 320 + x0 + x / scale];
        EXPECT_EQ(differing, 0u);
    }
    // Removed here so that the check at the end can show that none of the refused calls made the
    // file again.
    std::filesystem::remove(path);

    EXPECT_THROW(s.write_png("/nonexistent-dir/x.png"), vuv::error);
    // Refused are scales of 0, 17 and 100000, a crop that ends one column too far (310 + 11 =
    // 321), one with a width but no height, and one that starts past the last column.
    for (const vuv::png_options& bad : {vuv::png_options{0}, vuv::png_options{17}, vuv::png_options{100000},
                                        vuv::png_options{1, 310, 0, 11, 5},
                                        vuv::png_options{1, 0, 0, 5, 0}, vuv::png_options{1, 320, 0, 1, 1}}) {
        EXPECT_THROW(s.write_png(path, bad), vuv::error);
    }
    // A name with a NUL would write the file its first part names.
    EXPECT_THROW(s.write_png(path + std::string(1, '\0') + ".txt"), vuv::error);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(api_session, counters_count_the_boards_work_and_reset) {
    vuv::session s = open_session();
    // Opening the session may already have worked the board, so counting starts from zero here.
    s.reset_counters();
    EXPECT_EQ(s.counters().window_write_bytes, 0u);
    s.call("drv_fill_rect", {0, 0, 799, 0});   // 100 bytes of one row
    const vuv::counters c = s.counters();
    // 100 is a lower bound (800 pixels at 8 a byte), so the driver stays free to write some bytes
    // more than once.
    EXPECT_GE(c.window_write_bytes, 100u);
    EXPECT_GT(c.bank_selects, 0u);
    EXPECT_GT(c.port_writes, 0u);
    s.reset_counters();
    const vuv::counters z = s.counters();
    EXPECT_EQ(z.port_reads + z.port_writes + z.bank_selects + z.window_read_bytes + z.window_write_bytes, 0u);
}

TEST(api_session, dos_memory_as_the_host_sees_it) {
    vuv::session s;
    const uint16_t largest = s.dos_largest();
    const vuv::dos_reply got = s.dos_alloc(0x100);
    ASSERT_TRUE(got.ok);
    // A block costs one paragraph more than was asked for, as DOS puts its memory control block in
    // front: 0x100 + 1 = 0x101.
    EXPECT_EQ(s.dos_largest(), largest - 0x101);
    bool listed = false;
    // The reply gives the segment of the usable memory, which begins one paragraph after its
    // control block.
    for (const vuv::dos_block& b : s.dos_chain()) listed = listed || (b.mcb + 1 == got.value && b.paragraphs == 0x100);
    EXPECT_TRUE(listed) << s.dos_chain_summary();
    // DOS marks the last block of the chain with 'Z' and the ones before it with 'M'.
    EXPECT_EQ(s.dos_chain().back().signature, 'Z');

    // No machine has 0xFFFF paragraphs free, so DOS answers with error 8, not enough memory, and
    // the size of the largest free block.
    const vuv::dos_reply too_big = s.dos_alloc(0xFFFF);
    EXPECT_FALSE(too_big.ok);
    EXPECT_EQ(too_big.value, 8);
    EXPECT_EQ(too_big.largest, s.dos_largest());

    EXPECT_TRUE(s.dos_free(got.value).ok);
    // The freed block must join the free memory next to it, or the largest block would stay
    // smaller than at the start.
    EXPECT_EQ(s.dos_largest(), largest);
    EXPECT_FALSE(s.dos_free(0x1234).ok);

    // DOS refusing memory reaches the driver: it reports DOS's own error.
    s.dos_fail(0x48, 7);
    EXPECT_EQ(s.call("drv_alloc", {1}).get("status"), 7);
    EXPECT_EQ(s.call("drv_alloc", {1}).get("status"), 0);
}

TEST(api_session, the_handshake_and_what_dos_printed) {
    vuv::session_options o;
    o.handshake = false;
    vuv::session s(o);
    EXPECT_FALSE(s.handshake_done());
    // Calls before the handshake fail, however many, and leave nothing of
    // their buffers behind: 300 texts of 255 bytes are more than the host's
    // buffer segment holds.
    const std::string text(255, 'A');
    // With its length byte each text takes 256 bytes, and 300 * 256 = 76800. If refused calls kept
    // their buffers, a later one would fail for lack of room and its message would not mention the
    // handshake.
    for (int k = 0; k < 300; ++k) {
        const std::string why = error_of(s, "drv_text", {text, 10, 20});
        ASSERT_NE(why.find("handshake"), std::string::npos) << "call " << k << ": " << why;
    }
    const vuv::handshake_result quiet = s.handshake();
    EXPECT_TRUE(s.handshake_done());
    EXPECT_EQ(quiet.code, 13);
    EXPECT_EQ(quiet.colors, 16);
    EXPECT_EQ(quiet.notice, "");
    EXPECT_EQ(s.console(), "");
    // The handshake may be repeated. With this code the driver prints a notice, and the slot table
    // must still be at the same address.
    const vuv::handshake_result loud = s.handshake(0xA55B);
    EXPECT_NE(loud.notice, "");
    EXPECT_EQ(s.console().substr(0, loud.notice.size()), loud.notice);
    EXPECT_EQ(quiet.table_seg, loud.table_seg);
    EXPECT_EQ(quiet.table_off, loud.table_off);
    s.call("drv_open", {1});
    // The text refused 300 times above now goes through; an exception here would fail the test.
    s.call("drv_text", {text, 10, 20});
}

TEST(api_session, the_text_screen_shows_what_the_host_wrote) {
    vuv::session s;
    // Each cell is a character and its attribute, so a line takes 80 * 2 = 160 bytes and offset
    // 160 is the start of the second line.
    s.write_memory(0xB000, 80 * 2, {'O', 7, 'K', 7});   // line 2, column 1
    const std::string screen = s.text_screen();
    // Each of the 25 lines is 80 characters and a line end, so the second begins at index 81.
    EXPECT_EQ(screen.size(), 25u * 81u);
    EXPECT_EQ(screen.substr(81, 3), "OK ");
    EXPECT_EQ(s.read_memory(0xB000, 160, 4), (std::vector<uint8_t>{'O', 7, 'K', 7}));
}

TEST(api_session, every_slot_is_described_with_its_signature) {
    const std::vector<vuv::slot_info>& all = vuv::slots();
    ASSERT_EQ(all.size(), 52u);
    for (unsigned k = 0; k < all.size(); ++k) {
        EXPECT_EQ(all[k].number, k);
        // The addresses are compared, so find_slot must return the entry of this list itself and
        // not a copy.
        EXPECT_EQ(vuv::find_slot(all[k].name), &all[k]);
    }
    EXPECT_EQ(vuv::find_slot("drv_arc")->signature(), "drv_arc cx cy ax ay bx by r w");
    EXPECT_EQ(vuv::find_slot("drv_open")->signature(), "drv_open max_divisor");
    EXPECT_EQ(vuv::find_slot("drv_open")->inputs(), 1u);
    EXPECT_EQ(vuv::find_slot(52u), nullptr);
    // The first 21 characters are the signature and its line end; the help text may go on after
    // that.
    EXPECT_EQ(vuv::help("drv_line").substr(0, 21), "drv_line x1 y1 x2 y2\n");
    EXPECT_EQ(vuv::help("28"), vuv::help("drv_line"));
    // An unknown name gives an empty text or a null pointer here, whereas call throws for one.
    EXPECT_EQ(vuv::help("drv_nothing"), "");
    EXPECT_EQ(vuv::find_slot("drv_nothing"), nullptr);
}

TEST(api_session, sessions_in_several_threads_draw_what_they_draw_alone) {
    // The seed shifts colours and end points so that each thread draws a different picture. If
    // sessions shared any state, one picture would show traces of another.
    auto draw = [](vuv::session& s, int seed) {
        for (int k = 0; k < 150; ++k) {
            // The colour runs from 1 to 15 and is never 0, which would leave no mark on an empty
            // screen.
            s.call("drv_set_color", {1 + (seed + k) % 15});
            // Both ends stay on the 1600 x 1280 screen: x is taken modulo 1600, and at k = 149 the
            // rows are 1192 and 87.
            s.call("drv_line", {(seed * 37 + k * 11) % 1600, k * 8, (seed * 91 + k * 7) % 1600, 1279 - k * 8});
        }
    };
    constexpr int threads = 4;
    // Sized before the threads start, so the vectors never move and each thread writes only its
    // own element; no lock is needed.
    std::vector<std::vector<uint8_t>> alone(threads), together(threads);
    for (int t = 0; t < threads; ++t) {
        vuv::session s = open_session();
        draw(s, t);
        alone[t] = s.pixels();
    }
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads start.
        running.emplace_back([&, t] {
            vuv::session s = open_session();
            draw(s, t);
            together[t] = s.pixels();
        });
    }
    // The pictures may be read only after each thread has finished writing its own.
    for (std::thread& th : running) th.join();
    for (int t = 0; t < threads; ++t) EXPECT_TRUE(together[t] == alone[t]) << "thread " << t;
}

TEST(api_session, a_moved_session_keeps_its_machine) {
    vuv::session a = open_session();
    a.call("drv_line", {0, 0, 9, 0});
    vuv::session b = std::move(a);
    b.call("drv_line", {0, 5, 9, 5});
    EXPECT_EQ(b.pixel(9, 0), 15);
    EXPECT_EQ(b.pixel(9, 5), 15);

    // What it was moved from has no machine: every use says so, and an
    // assigned session brings one.
    const std::string path = (std::filesystem::temp_directory_path() / "vuv_api_moved.png").string();
    // The calls are kept as functions so that one loop can check that each of them throws the same
    // message. They refer to a itself, which has been moved from at this point.
    const std::vector<std::pair<const char*, std::function<void()>>> uses = {
        {"call", [&] { a.call("drv_line", {0, 0, 1, 1}); }},
        {"call by number", [&] { a.call(28, {0, 0, 1, 1}); }},
        {"call_raw", [&] { a.call_raw(7, {}); }},
        {"handshake", [&] { a.handshake(); }},
        {"handshake_done", [&] { a.handshake_done(); }},
        {"width", [&] { a.width(); }},
        {"pixel", [&] { a.pixel(0, 0); }},
        {"pixels", [&] { a.pixels(); }},
        {"write_png", [&] { a.write_png(path); }},
        {"text_screen", [&] { a.text_screen(); }},
        {"console", [&] { a.console(); }},
        {"counters", [&] { a.counters(); }},
        {"reset_counters", [&] { a.reset_counters(); }},
        {"dos_largest", [&] { a.dos_largest(); }},
        {"dos_chain", [&] { a.dos_chain(); }},
        {"dos_alloc", [&] { a.dos_alloc(1); }},
        {"dos_free", [&] { a.dos_free(0x2000); }},
        {"dos_fail", [&] { a.dos_fail(0x48, 8); }},
        {"bios_mode", [&] { a.bios_mode(7); }},
        {"read_memory", [&] { a.read_memory(0, 0, 1); }},
        {"write_memory", [&] { a.write_memory(0, 0, {1}); }},
    };
    for (const auto& [what, use] : uses) {
        SCOPED_TRACE(what);
        try {
            use();
            ADD_FAILURE() << "a moved-from session answered";
        } catch (const vuv::error& e) {
            EXPECT_STREQ(e.what(), "this session was moved from and holds no machine; assign it a session to use it again");
        }
    }
    // write_png must refuse before it opens the file, so that nothing is left on disk.
    EXPECT_FALSE(std::filesystem::exists(path));
    a = open_session();
    // This pixel was drawn on the first machine, so reading 0 shows that the assignment brought a
    // new one.
    EXPECT_EQ(a.pixel(9, 0), 0);
}

// A fault inside the native build's code reads as one on the emulated 386:
// the slot, "the driver faulted", what stopped it.
TEST(api_session, a_fault_in_the_native_code_names_the_slot_and_says_the_driver_faulted) {
    vuv::session s = open_session();
    const vuv::handshake_result h = s.handshake();
    // The table holds one 16-bit offset per slot, so slot 7 (drv_get_color) is 2 * 7 = 14 bytes
    // in. The entry lies in the table's segment, low byte first.
    const std::vector<uint8_t> entry_at = s.read_memory(h.table_seg, static_cast<uint16_t>(h.table_off + 2 * 7), 2);
    const auto entry = static_cast<uint16_t>(entry_at[0] | (entry_at[1] << 8));
    const std::vector<uint8_t> gate = s.read_memory(h.table_seg, entry, 6);
    // ASSERT, because the cases below overwrite these bytes and would prove nothing if a gate did
    // not start here.
    ASSERT_EQ(gate[0], 0x0F);   // 0F 0B 'V' 'G' and the routine's number
    // Each case overwrites part of the gate. Offset 4 is the routine's number, where E7 03 is
    // 0x03E7 = 999; offset 0 is the opcode, and EB FE is a jump to itself.
    const struct {
        const char* what;
        uint16_t offset;
        std::vector<uint8_t> bytes;
        std::string says;
    } cases[] = {
        {"a gate naming no routine", 4, {0xE7, 0x03}, "drv_get_color: the driver faulted: gate 999 names no routine"},
        {"an opcode the native CPU does not run", 0, {0x90},
         "drv_get_color: the driver faulted: unknown opcode 90 at "},
        {"a loop that never returns", 0, {0xEB, 0xFE}, "drv_get_color: the driver faulted: far call to "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s.write_memory(h.table_seg, static_cast<uint16_t>(entry + c.offset), c.bytes);
        const std::string said = error_of(s, "drv_get_color", {});
        // rfind from position 0 can match only at the very start, so this is a prefix test. The
        // rest of the message may hold an address, which is not fixed here.
        EXPECT_EQ(said.rfind(c.says, 0), 0u) << said;
        // All six bytes are put back, so the cases do not affect each other and the call below
        // shows that the session survives a fault.
        s.write_memory(h.table_seg, entry, gate);
        EXPECT_EQ(s.call("drv_get_color").get("color"), 15);
    }
}

} // namespace

namespace {

// "NAME:KIND ..." of a slot as the library describes it.
std::string param_list(const vuv::slot_info& s) {
    // Indexed by the number of the parameter's type, so the order must follow that enum. A new
    // type needs its word here at the same place.
    static const char* const kinds[] = {"word", "lstr", "cstr", "data", "out_word", "out_byte", "out_band"};
    std::string out;
    for (const vuv::slot_param& p : s.params) {
        out += (out.empty() ? "" : " ") + p.name + ":" + kinds[static_cast<int>(p.type)];
    }
    return out;
}

} // namespace

TEST(api_typed_calls, the_header_was_made_from_the_librarys_slot_list) {
    // A header from one build with a library from another would call the
    // wrong slots with the wrong arguments.
    ASSERT_EQ(std::size(vuv::slot_calls_made_from), vuv::slots().size());
    // Looked up by number, then checked by name and parameters, so a slot that moved, was renamed
    // or takes other arguments is noticed.
    for (const vuv::slot_call_entry& e : vuv::slot_calls_made_from) {
        const vuv::slot_info* s = vuv::find_slot(e.number);
        ASSERT_NE(s, nullptr) << e.name;
        EXPECT_EQ(s->name, e.name);
        EXPECT_EQ(param_list(*s), e.params) << e.name;
    }
}

TEST(api_typed_calls, draw_and_give_back_what_calls_by_name_do) {
    // Two sessions get the same calls in the same order, one through the typed members and one by
    // name, so that any difference comes from the way of calling.
    vuv::session typed = open_session(on_board("320x200x4"));
    vuv::session named = open_session(on_board("320x200x4"));
    typed.drv_line(10, 10, 200, 150);
    named.call("drv_line", {10, 10, 200, 150});
    typed.drv_text("Hello", 20, 40);
    named.call("drv_text", {"Hello", 20, 40});
    typed.drv_sized_text_cstr(4, "ABCDE", 30, 90, 2);
    named.call("drv_sized_text_cstr", {4, "ABCDE", 30, 90, 2});
    // data() gives the words as little-endian bytes. The typed member takes these bytes as they
    // are, so the by-name call passes the same ones with arg::bytes.
    const std::vector<uint8_t> points = vuv::arg::words({100, 100, 1, 0, 120, 130, 1, 0}).data();
    typed.drv_point_pattern(2, points);
    named.call("drv_point_pattern", {2, vuv::arg::bytes(points)});
    typed.drv_oval(250, 60, 30, 20, 1);
    named.call("drv_oval", {250, 60, 30, 20, 1});
    EXPECT_GT(nonzero(typed), 500u);
    EXPECT_TRUE(typed.pixels() == named.pixels());

    // Each kind of result, field by field against the by-name result.
    const vuv::drv_get_extent_result extent = typed.drv_get_extent();
    EXPECT_EQ(extent.max_x, 319);
    EXPECT_EQ(extent.max_y, 199);
    EXPECT_EQ(typed.drv_get_color().color, 15);
    typed.drv_set_scale(3);
    EXPECT_EQ(typed.drv_get_scale().divisor, 3);
    const vuv::drv_get_work_buffer_result work = typed.drv_get_work_buffer();
    const vuv::call_result work_named = named.call("drv_get_work_buffer");
    // Comparing addresses across two sessions works because both machines were set up by the same
    // steps and so place their memory alike.
    EXPECT_EQ(work.segment, work_named.dx);
    EXPECT_EQ(work.offset, work_named.get("ptr"));
    const vuv::drv_capture_band_result band = typed.drv_capture_band(0, 4);
    const vuv::call_result band_named = named.call("drv_capture_band", {0, 4});
    EXPECT_EQ(band.segment, band_named.get("segment"));
    EXPECT_EQ(band.offset, band_named.get("offset"));
    EXPECT_EQ(band.pitch, band_named.get("pitch"));
    // 320 pixels at 8 a byte.
    EXPECT_EQ(band.pitch, 40);

    vuv::session fresh(on_board("320x200x4"));
    const vuv::drv_open_result open = fresh.drv_open(1);
    EXPECT_EQ(open.status, 0);
    EXPECT_NE(open.buffer, 0);
}

TEST(api_diagnostics, warnings_and_the_json_trace_reach_the_handlers) {
    // Made without open_session on purpose: the driver is not open and the window is unset, the
    // two conditions the first warnings are about.
    vuv::session s(on_board("320x200x4"));
    std::vector<std::string> warnings, trace;
    s.on_warning([&](const std::string& w) { warnings.push_back(w); });
    s.drv_line(0, 0, 9, 9);   // before drv_open
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "the window is still at its initial value 0,0..0,0, so only world point (0, 0) can "
                           "draw; set it with drv_set_window");
    EXPECT_EQ(warnings[1], "drv_line draws with no open session (drv_open puts the board into graphics)");

    s.on_trace([&](const std::string& line) { trace.push_back(line); });
    s.drv_open(1);
    s.drv_set_window(0, 0, 319, 199);
    s.drv_set_color(15);
    warnings.clear();
    s.drv_line(400, 400, 500, 500);   // wholly outside the window
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("drv_line changed no pixel"), std::string::npos) << warnings[0];
    // Results come back as they do without the handlers.
    EXPECT_EQ(s.drv_get_extent().max_x, 319);
    s.drv_line(0, 5, 9, 5);
    EXPECT_EQ(s.pixel(4, 5), 15);
    // Six calls since the trace was switched on: open, window, colour, the line outside, the
    // extent and the last line. The extent is therefore entry 4 and the last line entry 5.
    ASSERT_EQ(trace.size(), 6u);
    EXPECT_EQ(trace[0].front(), '{');
    EXPECT_NE(trace[0].find("\"drv_open\""), std::string::npos) << trace[0];
    EXPECT_NE(trace[4].find("\"max_x\""), std::string::npos) << trace[4];
    EXPECT_NE(trace[5].find("\"drv_line\""), std::string::npos) << trace[5];

    // An empty handler turns each off; a refused call reports nothing.
    s.on_warning({});
    s.on_trace({});
    warnings.clear();
    s.drv_line(400, 400, 500, 500);
    EXPECT_THROW(s.call("drv_line", {1, 2}), vuv::error);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(trace.size(), 6u);
}

TEST(api_diagnostics, a_handler_may_call_the_session_again) {
    vuv::session s = open_session(on_board("320x200x4"));
    std::vector<std::string> warnings;
    // Each warning about a line off the window draws a mark at the corner.
    s.on_warning([&](const std::string& w) {
        warnings.push_back(w);
        // This line lies inside the window and so gives no warning of its own. One that did would
        // call the handler again without end.
        s.drv_line(0, 0, 3, 0);
    });
    s.drv_line(400, 400, 500, 500);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(s.pixel(2, 0), 15);
    // A handler that replaces itself finishes as it began.
    int traced = 0;
    // The handler is replaced while it is still running, so the session has to keep the old one
    // alive until it returns. The second line then goes untraced and the count stays at 1.
    s.on_trace([&](const std::string&) {
        ++traced;
        s.on_trace({});
    });
    s.drv_line(0, 9, 3, 9);
    s.drv_line(0, 10, 3, 10);
    EXPECT_EQ(traced, 1);
}
