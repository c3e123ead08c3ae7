// Host scripts: warnings, the drawing state, picture checks and the JSON trace.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/host/script_test.h"

namespace vuv::test {
namespace {

constexpr const char* ready = "drv_open 1\ndrv_set_window 0 0 1599 1279\n";

host::run_options warn_on() {
    host::run_options o;
    o.warn = true;
    return o;
}

TEST_F(script_run_test, warnings_say_why_a_call_draws_nothing) {
    struct case_t {
        std::string script;
        const char* warning;   // "" for none
        const char* absent = nullptr;   // and never this
    } cases[] = {
        {"drv_line 0 0 9 9\n", "s.vuv:1: warning: drv_line draws with no open session"},
        {"drv_open 1\ndrv_line 5 5 9 9\n",
         "s.vuv:2: warning: the window is still at its initial value 0,0..0,0, so only world point (0, 0) can draw"},
        {std::string(ready) + "drv_line 1700 0 1800 5\n",
         "s.vuv:3: warning: drv_line changed no pixel: it lies outside the window 0,0..1599,1279"},
        {std::string(ready) + "drv_move_to 10 -50\ndrv_line_rel 100 10\n",
         "s.vuv:4: warning: drv_line_rel changed no pixel: it lies outside the window"},
        {std::string(ready) + "drv_set_color 0\ndrv_fill_rect 0 0 9 9\n",
         "s.vuv:4: warning: drv_fill_rect changed no pixel: colour 0 selects no plane"},
        {std::string(ready) + "drv_set_scale 2\ndrv_text \"A\" 10 10\n",
         "drv_text changed no pixel: character-cell text draws only at divisor 1, and the divisor is 2"},
        {std::string(ready) + "drv_text \"A\" 10 6\n",
         "drv_text changed no pixel: cell text draws only where its 8 rows fit in the window: y from 7 to 1279"},
        {std::string(ready) + "drv_sized_text \"A\" 10 10 0\n", "drv_sized_text changed no pixel: size 0"},
        {std::string(ready) + "drv_text \"\" 10 10\n", "drv_text changed no pixel: the string is empty"},
        {std::string(ready) + "drv_oval 100 100 0 5 0\n", "drv_oval changed no pixel: a half-extent is 0"},
        {std::string(ready) + "drv_invert_rect 9 0 0 9\n",
         "drv_invert_rect changed no pixel: the corners are reversed (x1 > x2 or y1 > y2)"},
        {std::string(ready) + "drv_set_window 100 0 50 1279\ndrv_line 0 5 1000 300\n",
         "drv_line changed no pixel: the window is reversed"},
        {std::string(ready) + "drv_line 0 0 9 0\ndrv_line 0 0 9 0\n",
         "s.vuv:4: warning: drv_line changed no pixel: the pixels it wrote already had these values"},
        {std::string(ready) + "drv_point_pattern 3 words(10 10)\n",
         "s.vuv:3: warning: the point list holds 1 points (4 bytes), fewer than its count 3"},
        {std::string(ready) + "drv_raster_image bytes(FF) 2 1 0 0 7 1 0\n",
         "s.vuv:3: warning: the image buffer holds 1 bytes; rows x row_bytes asks for 2"},
        {std::string(ready) + "drv_text \"caf\xC3\xA9\" 10 10\n",
         "s.vuv:3: warning: non-ASCII bytes in \"caf\\xC3\\xA9\": the fonts are ASCII"},
        // Calls that draw, and calls that draw nothing by nature, are not warned of.
        {std::string(ready) + "drv_line 0 0 9 9\ndrv_clear_rect 0 0 99 99\ndrv_text \"ok\" 50 50\n", ""},
        // A byte from 0x80 written as an escape is meant; so is the escape
        // string of sized text, which draws nothing by design.
        {std::string(ready) + "drv_text \"\\xC1\" 50 50\ndrv_sized_text bytes(00 FF) 0 0 4\n", ""},
        {"drv_set_color 4\ndrv_get_extent\n", ""},
        // The banner draws in pixels: no session is worth a word, the window is not.
        {"drv_show_banner\n", "s.vuv:1: warning: drv_show_banner draws with no open session"},
        {"drv_open 1\ndrv_show_banner\n", ""},
        {std::string(ready) + "drv_move_to 3000 3000\ndrv_oval_rel 10 10 5 5 0\n",
         "s.vuv:4: warning: drv_oval_rel changed no pixel: it lies outside the window"},
        // A restore of the area puts back pixels; its place is in pixels.
        {"drv_open 1\ndrv_save_area 0 0 7 7\ndrv_restore_area\n", ""},
        // Breaks of the host's side of the contract, which real hardware
        // would not report: the divisor against the scale table, colours
        // above 15, the work buffer before it exists.
        {"drv_open 1\ndrv_set_scale 2\n",
         "s.vuv:2: warning: divisor 2 with no scale table (the session was opened with max_divisor 1)"},
        {"drv_set_scale 3\n", "s.vuv:1: warning: divisor 3 with no scale table (no drv_open or drv_alloc made one)"},
        {"drv_open 4\ndrv_close\ndrv_set_scale 2\n", "s.vuv:3: warning: divisor 2 with no scale table"},
        {"drv_open 4\ndrv_set_scale 5\n",
         "s.vuv:2: warning: divisor 5 is above the max_divisor 4 the scale table was sized for"},
        // A second open allocates nothing: the first table's size holds.
        {"drv_alloc 4\ndrv_open 9\ndrv_set_scale 9\n", "s.vuv:3: warning: divisor 9 is above the max_divisor 4"},
        {"drv_open 4\ndrv_set_scale 4\ndrv_set_scale 1\n", ""},
        {"drv_open 0\ndrv_set_scale 300\n", ""},
        {std::string(ready) + "drv_set_color 3\ndrv_set_color 16\n",
         "s.vuv:4: warning: colours are 0 to 15: drv_set_color 16 is ignored and the colour stays 3"},
        {"drv_set_color 259\n", "s.vuv:1: warning: only the low byte of a colour counts: drv_set_color 259 sets colour 3"},
        {"drv_arc 0 0 10 0 0 10 5 1\n", "s.vuv:1: warning: drv_arc needs the work buffer, where an arc keeps its spans, "
                                        "and there is none yet"},
        {"drv_capture_band 0 8\n", "s.vuv:1: warning: drv_capture_band needs the work buffer"},
        {"drv_raster_image bytes(FF) 1 1 0 0 7 0 1\n", "s.vuv:1: warning: drv_raster_image needs the work buffer"},
        {"drv_thick_line 0 0 100 30 5 1\n", "s.vuv:1: warning: drv_thick_line needs the work buffer"},
        {"drv_alloc 1\ndrv_arc 0 0 10 0 0 10 5 1\ndrv_thick_line 0 0 100 0 5 1\n"
         "drv_raster_image bytes(FF) 1 1 0 0 7 0 0\n", "draws with no open session", "needs the work buffer"},
        // Every "changed no pixel" says why.
        {std::string(ready) + "drv_arc 100 100 150 100 50 100 20 1\n",
         "s.vuv:3: warning: drv_arc changed no pixel: the rays to A and B lie on opposite sides of the centre"},
        {std::string(ready) + "drv_oval 100 100 -5 -5 0\n",
         "s.vuv:3: warning: drv_oval changed no pixel: the half-extents are unsigned: -5 is read as 65531"},
        {std::string(ready) + "drv_text \"AB\" 1592 100\n",
         "s.vuv:3: warning: drv_text changed no pixel: cell text draws a character only where x + 8 <= xmax of the "
         "window (1599), and the string is cut at the right edge before its first"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.script);
        reset();
        run(c.script, warn_on());
        if (*c.warning == '\0') EXPECT_EQ(warnings(), "");
        else EXPECT_NE(warnings().find(c.warning), std::string::npos) << warnings();
        if (c.absent != nullptr) {
            EXPECT_EQ(warnings().find(c.absent), std::string::npos) << warnings();
        }
    }
}

TEST_F(script_run_test, warnings_are_silent_without_warn_and_do_not_change_the_picture) {
    const std::string script = std::string(ready) + "drv_line 0 0 99 50\ndrv_line 1700 0 1800 5\n";
    const std::string plain = run(script);
    const std::vector<uint8_t> picture = board().picture();
    EXPECT_EQ(warnings(), "");
    reset();
    EXPECT_EQ(run(script, warn_on()), plain);
    EXPECT_NE(warnings(), "");
    EXPECT_EQ(board().picture(), picture);
}

// A caller that keeps the port trace (a debugger, the two-CPU comparison)
// still has it after warnings have watched the calls, even when it emptied
// the trace just before.
TEST_F(script_run_test, warnings_leave_a_port_trace_the_caller_keeps) {
    board().set_port_trace(true);
    board().clear_port_trace();
    run(std::string(ready) + "drv_line 0 0 99 50\ndrv_line 0 60 99 60\n", warn_on());
    EXPECT_TRUE(board().port_trace_on());
    EXPECT_GT(board().port_trace().size(), 100u);
}

TEST_F(script_run_test, print_state_shows_the_drawing_state_in_one_line) {
    const std::string out = run(
        "drv_open 1\ndrv_set_window -10 -20 1500 1200\ndrv_set_offset 5 6\ndrv_set_color 3\ndrv_cursor 1 100 200\n"
        "drv_set_xor_mode\ndrv_move_to 40 50\nprint state\ndrv_cursor 0 0 0\ndrv_set_cursor_style 1 7\n"
        "drv_cursor 1 300 400\ndrv_close\nprint state\n");
    const std::string buffer = out.substr(out.find("buffer=0x") + 9, 4);
    EXPECT_NE(out.find("state: session=open work_buffer=0x" + buffer +
                       " window=-10,-20,1500,1200 offset=5,6 divisor=1 color=3 mode=xor plane_mask=0x08"
                       " position=40,50 cursor=arrow\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("state: session=closed work_buffer=none window=-10,-20,1500,1200 offset=5,6 divisor=1 "
                       "color=3 mode=set plane_mask=0x0F position=40,50 cursor=cross@300,400\n"),
              std::string::npos)
        << out;
}

TEST_F(script_run_test, expect_png_counts_the_differing_pixels_and_their_box) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vuv_png_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    host::run_options o;
    o.base_dir = dir.string();
    const std::string file = (dir / "ref.png").string();
    run(std::string(ready) + "drv_line 10 20 19 20\npng " + file + "\nexpect png ref.png\n", o);
    // Two pixels more, and one of the line's cleared again.
    const std::string what = run_error(
        "drv_set_xor_mode\ndrv_line 12 20 12 20\ndrv_set_normal_mode\ndrv_line 30 40 31 40\nexpect png ref.png\n", nullptr, o);
    EXPECT_EQ(what, "the screen differs from ref.png: 3 pixels differ, box (12,20)-(31,40)");
    EXPECT_NE(run_error("expect png missing.png\n", nullptr, o).find("cannot read"), std::string::npos);
    // `png FILE` follows the run's PNG options; a picture of another size never matches.
    o.png.scale = 2;
    run("png " + file + "\n", o);
    EXPECT_EQ(host::read_png(file).width, 3200u);
    EXPECT_EQ(run_error("expect png ref.png\n", nullptr, o).find("the screen differs from ref.png: sizes differ: "
                                                                  "1600 x 1280 and 3200 x 2560"),
              0u);
    std::filesystem::remove_all(dir);
}

// `png FILE` writes beside the script, over a PNG only: never over the
// script itself, another file or what is not a file.
TEST_F(script_run_test, png_writes_beside_the_script_and_only_over_a_png) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("vuv_png_target_" + std::to_string(::getpid()));
    fs::create_directories(dir / "sub");
    const auto write = [](const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; };
    const std::string script_text = "drv_open 1\npng self.vuv\n";
    write(dir / "self.vuv", script_text);
    write(dir / "notes.txt", "notes\n");
    write(dir / "fake.png", "\x89PNG\r\n\x1a");   // one byte short of the signature
    host::run_options o;
    o.base_dir = dir.string();
    o.script_path = (dir / "self.vuv").string();
    const std::string d = dir.string() + "/";
    const struct {
        const char* file;
        std::string refused;   // "" when written
    } cases[] = {
        {"self.vuv", d + "self.vuv refused: it is the script being run"},
        {"sub/../self.vuv", d + "sub/../self.vuv refused: it is the script being run"},
        {"notes.txt", d + "notes.txt refused: the file exists and is not a PNG"},
        {"fake.png", d + "fake.png refused: the file exists and is not a PNG"},
        {"sub", d + "sub refused: it exists and is not a regular file"},
        {"new.png", ""},
        {"new.png", ""},   // now a PNG, written over again
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string what = run_error(std::string("png ") + c.file + "\n", nullptr, o);
        EXPECT_EQ(what, c.refused.empty() ? "(no error)" : c.refused);
    }
    std::ifstream f(dir / "self.vuv", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), script_text);
    EXPECT_EQ(host::read_png((dir / "new.png").string()).width, 1600u);
    EXPECT_FALSE(fs::exists("new.png"));   // beside the script, not in the working directory
    fs::remove_all(dir);
}

// The host places an empty string with a 0 after its length byte, so the
// driver never finds the symbol-set escape (an empty string, then 0xFF) in
// what an earlier call left behind. On both CPUs, the same line draws the
// same pixels; only bytes(00 FF) is the escape.
TEST_F(script_run_test, an_empty_string_is_never_the_symbol_escape_whatever_memory_held) {
    const auto lit = [](const std::vector<uint8_t>& p) { return std::count_if(p.begin(), p.end(), [](uint8_t v) { return v != 0; }); };
    const std::string after = "drv_sized_text \"\" 100 100 2\ndrv_sized_text \"\\x0E\" 100 100 2\n";
    for (const pc::cpu_kind cpu : {pc::cpu_kind::native, pc::cpu_kind::x86}) {
        SCOPED_TRACE(cpu == pc::cpu_kind::x86 ? "x86" : "native");
        const auto picture = [&](const std::string& earlier, const std::string& line) {
            pc::machine_config cfg;
            cfg.cpu = cpu;
            reset(cfg);
            if (cpu == pc::cpu_kind::native) guard_on();
            run(std::string(ready) + earlier + line);
            if (cpu == pc::cpu_kind::native) expect_no_stray_writes();   // nothing read past the string
            return board().picture();
        };
        // The small diamond of code 0x0E, as drawn with no empty string before it.
        const std::vector<uint8_t> small = picture("", "drv_sized_text \"\\x0E\" 100 100 2\n");
        for (const char* earlier : {"", "drv_text bytes(01 FF) 1700 1700\n", "drv_text bytes(01 00) 1700 1700\n",
                                    "drv_sized_text bytes(00 FF) 1700 1700 2\ndrv_sized_text \"A\" 1700 1700 2\n"}) {
            SCOPED_TRACE(earlier);
            const std::vector<uint8_t> p = picture(earlier, after);
            EXPECT_TRUE(p == small) << lit(p) << " pixels lit, against " << lit(small);
        }
        const std::vector<uint8_t> large =
            picture("drv_text bytes(01 00) 1700 1700\n", "drv_sized_text bytes(00 FF) 100 100 2\n"
                                                           "drv_sized_text \"\\x0E\" 100 100 2\n");
        EXPECT_GT(lit(large), lit(small));
    }
}

TEST_F(script_run_test, json_trace_gives_each_call_by_name_with_its_cost_and_changes) {
    host::run_options o;
    o.trace = host::run_options::trace_form::json;
    const std::string out = run(std::string(ready) + "print pixel 0 0\ndrv_line 10 20 19 22\n"
                                                     "drv_text \"\\xE9\" 0 0\ndrv_point_pattern 1 words(5 5)\n", o);
    std::istringstream lines(out);
    std::vector<nlohmann::json> calls;
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty() && line[0] == '{') calls.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(calls.size(), 5u) << out;
    EXPECT_EQ(calls[0]["slot"], "drv_open");
    EXPECT_EQ(calls[0]["results"]["status"], 0);
    EXPECT_EQ(calls[0]["cost"]["window_write_bytes"], 1310720);
    EXPECT_EQ(calls[0]["changed"]["pixels"], 0);
    EXPECT_TRUE(calls[0]["changed"]["box"].is_null());
    const nlohmann::json& l = calls[2];
    EXPECT_EQ(l["line"], 4);
    EXPECT_EQ(l["number"], 28);
    EXPECT_EQ(l["args"], (nlohmann::json{{"x1", 10}, {"y1", 20}, {"x2", 19}, {"y2", 22}}));
    EXPECT_EQ(l["removed"], 8);
    EXPECT_EQ(l["changed"]["pixels"], 10);
    EXPECT_EQ(l["changed"]["box"], (nlohmann::json{10, 20, 19, 22}));
    EXPECT_GT(l["cost"]["bank_selects"].get<int>(), 0);
    EXPECT_EQ(calls[3]["args"]["string"], "\u00E9");
    EXPECT_EQ(calls[4]["args"]["points"], (nlohmann::json{{"bytes", "05000500"}}));
    // Other commands still print their lines.
    EXPECT_NE(out.find("pixel 0 0: 0\n"), std::string::npos);
}

// Every byte of a text argument, the quote, the backslash, the control
// characters and the Latin-1 ones, comes back as that character, and each
// line is written as a JSON library writes the object it reads from it
// (no spaces, the short escapes, \u00xx), negative words and empty
// objects too.
TEST_F(script_run_test, json_trace_text_keeps_every_byte_and_lines_are_plain_json) {
    host::run_options o;
    o.trace = host::run_options::trace_form::json;
    std::string script = ready;
    std::u32string want[8];
    for (unsigned chunk = 0; chunk < 8; ++chunk) {
        script += "drv_text \"";
        for (unsigned b = 32 * chunk; b < 32 * chunk + 32; ++b) {
            script += "\\x" + vuv::hex(b, 2);
            want[chunk] += static_cast<char32_t>(b);
        }
        script += "\" 10 " + std::to_string(20 + 20 * chunk) + "\n";
    }
    script += "drv_line -5 -7 32767 -32768\ndrv_get_extent\n";
    const std::string out = run(script, o);
    std::istringstream lines(out);
    std::string line;
    std::vector<nlohmann::ordered_json> calls;
    while (std::getline(lines, line)) {
        calls.push_back(nlohmann::ordered_json::parse(line));
        EXPECT_EQ(calls.back().dump(), line);
    }
    ASSERT_EQ(calls.size(), 12u) << out;
    for (unsigned chunk = 0; chunk < 8; ++chunk) {
        SCOPED_TRACE(chunk);
        const std::string got = calls[2 + chunk]["args"]["string"];
        std::u32string decoded;   // UTF-8 of code points below 0x100
        for (size_t i = 0; i < got.size(); ++i) {
            const auto c = static_cast<uint8_t>(got[i]);
            if (c < 0x80) decoded += c;
            else if (i + 1 < got.size()) decoded += static_cast<char32_t>((c & 0x1F) << 6 | (got[++i] & 0x3F));
        }
        EXPECT_TRUE(decoded == want[chunk]) << got;
    }
    EXPECT_NE(out.find("\"string\":\"\\u0000\\u0001"), std::string::npos);
    EXPECT_NE(out.find("\\b\\t\\n\\u000b\\f\\r\\u000e"), std::string::npos);
    EXPECT_NE(out.find(" !\\\"#"), std::string::npos);
    EXPECT_NE(out.find("[\\\\]"), std::string::npos);
    EXPECT_EQ(calls[10]["args"], (nlohmann::ordered_json{{"x1", -5}, {"y1", -7}, {"x2", 32767}, {"y2", -32768}}));
    EXPECT_EQ(calls[11]["results"], (nlohmann::ordered_json{{"ax", 0}, {"dx", 0}, {"max_x", 1599}, {"max_y", 1279}}));
    EXPECT_EQ(calls[11]["args"], nlohmann::ordered_json::object());
}

} // namespace
} // namespace vuv::test

namespace vuv::test {
namespace {

// The changes the JSON trace reports for each call are the changes of the
// whole visible picture, whichever banks and window halves the call used.
TEST_F(script_run_test, json_trace_changes_agree_with_the_whole_picture) {
    const char* calls[] = {
        "drv_open 1",
        "drv_set_window 0 0 1599 1279",
        "drv_fill_rect 100 50 1500 1270",
        "drv_set_color 5",
        "drv_line 0 1279 1599 0",
        "drv_set_xor_mode",
        "drv_text \"XOR\" 700 640",
        "drv_oval 800 640 300 200 1",
        "drv_set_normal_mode",
        "drv_save_area 0 0 300 300",
        "drv_clear_rect 0 0 1599 1279",
        "drv_restore_area",
        "drv_cursor 1 40 40",
        "drv_raster_image bytes(FF 81 81 FF) 4 1 10 10 7 3 0",
        "drv_thick_line 10 1200 1590 1210 9 0",
        "drv_open 1",
    };
    std::ostringstream out;
    host::script_runner r(host(), out);
    host::run_options o;
    o.trace = host::run_options::trace_form::json;
    r.set_options(o);
    unsigned n = 0;
    for (const char* c : calls) {
        SCOPED_TRACE(c);
        std::istringstream in(c);
        const auto lines = host::parse_script(in);
        const std::vector<uint8_t> before = board().picture();
        out.str("");
        r.run(lines);
        const std::vector<uint8_t> after = board().picture();
        host::picture_diff want;
        for (size_t i = 0; i < after.size(); ++i)
            if (after[i] != before[i]) want.add(static_cast<unsigned>(i % 1600), static_cast<unsigned>(i / 1600));
        const nlohmann::json j = nlohmann::json::parse(out.str());
        EXPECT_EQ(j["changed"]["pixels"], want.differing);
        if (want.differing > 0) {
            EXPECT_EQ(j["changed"]["box"], (nlohmann::json{want.min_x, want.min_y, want.max_x, want.max_y}));
        }
        n += want.differing > 0;
    }
    EXPECT_GE(n, 9u);   // most calls do change the picture
}

// One call that changes pixels in two bank groups (rows 10 and 100, all
// four planes) and writes row 5 twice in XOR, so that it ends as it began:
// the changes are the pixels that differ, not the rows written.
TEST_F(script_run_test, json_trace_changes_are_what_differs_after_the_call) {
    host::run_options o;
    o.trace = host::run_options::trace_form::json;
    const std::string out = run(std::string(ready) + "drv_set_xor_mode\n"
                                "drv_point_pattern 4 words(10 10 20 -5 20 -5 10 90)\n", o);
    const nlohmann::json j = nlohmann::json::parse(out.substr(out.rfind("{\"line\"")));
    EXPECT_EQ(j["slot"], "drv_point_pattern");
    EXPECT_EQ(j["changed"]["pixels"], 2);
    EXPECT_EQ(j["changed"]["box"], (nlohmann::json{10, 10, 20, 100}));
    EXPECT_EQ(board().pixel(30, 5), 0);
    EXPECT_EQ(board().pixel(10, 10), 15);
    EXPECT_EQ(board().pixel(20, 100), 15);
}

} // namespace
} // namespace vuv::test

namespace vuv::test {
namespace {

// A wide picture beside a tall one: compared in the corner they share; the
// difference in size is reported apart.
TEST(picture_compare_test, pictures_of_crossing_sizes_are_compared_where_both_have_pixels) {
    const host::grey_picture wide{10, 1, std::vector<uint8_t>(10, 0)};
    const host::grey_picture tall{1, 10, std::vector<uint8_t>(10, 0)};
    const host::picture_diff d = host::compare_pictures(wide, tall);
    EXPECT_FALSE(d.same_size);
    EXPECT_EQ(d.differing, 0u);
}

} // namespace
} // namespace vuv::test
