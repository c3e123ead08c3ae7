// Host scripts: parsing, arguments and errors.
#include <gtest/gtest.h>

#include <sstream>

#include "host/script.h"
#include "tests/support/driver_test.h"

namespace vuv::test {
namespace {

TEST(script_parse_test, bad_lines_are_reported_with_their_line_number) {
    struct case_t {
        const char* script;
        unsigned line;
        const char* message_part;
    } cases[] = {
        {"drv_line 1 2 3\n", 1, "takes 4 arguments, got 3"},
        {"# fine\n\ndrv_frobnicate 1\n", 3, "unknown slot or command drv_frobnicate"},
        {"drv_line 1 2 3 x\n", 1, "must be a number"},
        {"drv_text 5 100 200\n", 1, "is a buffer"},
        {"drv_text \"abc 100 200\n", 1, "unterminated string"},
        {"drv_text \"\\q\" 1 2\n", 1, "unknown escape"},
        {"drv_text bytes(4G) 1 2\n", 1, "hex bytes"},
        {"expect pixel 1 2\n", 1, "wrong number of arguments"},
        {"dos frob 1\n", 1, "unknown form of dos"},
        {"drv_set_color 1\ndrv_set_color 2 3\n", 2, "takes 1 argument, got 2"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.script);
        std::istringstream in(c.script);
        try {
            host::parse_script(in);
            ADD_FAILURE() << "no error";
        } catch (const host::script_error& e) {
            EXPECT_EQ(e.line(), c.line);
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
    }
}

TEST(script_parse_test, numbers_wrap_modulo_65536_and_buffers_carry_their_bytes) {
    std::istringstream in(
        "drv_move_to -1 0x10010\n"
        "drv_text \"A\\x41\\\"\\n\" 70000 -32768  # comment\n"
        "drv_point_pattern 1 words(1 -2)\n"
        "drv_raster_image bytes(F0 0f) 1 2 0 0 15 0 0\n");
    const std::vector<host::script_line> lines = host::parse_script(in);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].args[0].value, 0xFFFF);
    EXPECT_EQ(lines[0].args[1].value, 0x0010);
    EXPECT_EQ(lines[1].args[0].data, (std::vector<uint8_t>{'A', 'A', '"', '\n'}));
    EXPECT_EQ(lines[1].args[1].value, 70000 - 65536);
    EXPECT_EQ(lines[1].args[2].value, 0x8000);
    EXPECT_EQ(lines[2].args[1].data, (std::vector<uint8_t>{1, 0, 0xFE, 0xFF}));
    EXPECT_EQ(lines[3].args[0].data, (std::vector<uint8_t>{0xF0, 0x0F}));
}

class script_run_test : public driver_test {
protected:
    std::string run(const std::string& text) {
        std::istringstream in(text);
        const auto lines = host::parse_script(in);
        std::ostringstream out;
        host::script_runner r(host(), out);
        r.run(lines);
        return out.str();
    }
};

TEST_F(script_run_test, handshake_line_prints_the_block_and_the_notice) {
    const std::string out = run("driver_entry 0xA55B\n");
    EXPECT_NE(out.find("driver_entry: code=13 table="), std::string::npos) << out;
    EXPECT_NE(out.find(" colors=16 paragraphs="), std::string::npos) << out;
    EXPECT_NE(out.find("notice: VUV display driver"), std::string::npos) << out;
    EXPECT_EQ(run("driver_entry 0xA55A\n").find("notice:"), std::string::npos);
}

TEST_F(script_run_test, dos_commands_show_the_arena_and_inject_faults) {
    std::string out = run("dos alloc 16\n");
    ASSERT_NE(out.find("dos alloc: segment=0x"), std::string::npos) << out;
    out = run("dos fail 0x48 8\ndos alloc 16\ndos alloc 16\n");
    EXPECT_NE(out.find("dos alloc: error=8 largest="), std::string::npos) << out;
    EXPECT_NE(out.find("dos alloc: segment=0x"), std::string::npos) << out;
    out = run("dos free 0x0010\n");
    EXPECT_EQ(out, "dos free: error=9\n");
}

TEST_F(script_run_test, failed_expect_names_its_line) {
    std::istringstream in("expect nonzero 0\nexpect pixel 5 5 3\n");
    const auto lines = host::parse_script(in);
    std::ostringstream out;
    host::script_runner r(host(), out);
    try {
        r.run(lines);
        ADD_FAILURE() << "expect passed";
    } catch (const host::script_error& e) {
        EXPECT_EQ(e.line(), 2u);
        EXPECT_STREQ(e.what(), "expected pixel 5 5 to be 3, found 0");
    }
}

} // namespace
} // namespace vuv::test

namespace vuv::test {
namespace {

TEST_F(script_run_test, expect_result_checks_the_last_slot_output) {
    EXPECT_NO_THROW(run("drv_get_extent\nexpect result max_y 1279\n"));
    struct case_t {
        const char* script;
        const char* message;
    } cases[] = {
        {"drv_get_extent\nexpect result max_x 1600\n", "expected drv_get_extent max_x to be 1600, found 1599"},
        {"drv_get_color\nexpect result divisor 1\n", "drv_get_color gave no divisor"},
        {"expect result status 0\n", "no slot has returned anything yet"},
    };
    for (const case_t& c : cases) {
        try {
            run(c.script);
            ADD_FAILURE() << c.script;
        } catch (const host::script_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

} // namespace
} // namespace vuv::test

namespace vuv::test {
namespace {

TEST_F(script_run_test, trace_shows_each_call_and_its_cost) {
    std::istringstream in("drv_set_color 3\ndrv_open 1\ndrv_set_window 0 0 1599 1279\ndrv_text \"A\" 100 200\n");
    const auto lines = host::parse_script(in);
    std::ostringstream out;
    host::script_runner r(host(), out);
    r.set_trace(true);
    r.run(lines);
    const std::string text = out.str();
    EXPECT_NE(text.find("trace: drv_set_color(3) ax="), std::string::npos) << text;
    EXPECT_NE(text.find(" removed=2 ports=0r/0w banks=0 window=0r/0w\n"), std::string::npos) << text;
    // The open clears four planes of 1280 rows: 1,310,720 window bytes.
    EXPECT_NE(text.find("trace: drv_open(1) ax=0x0000"), std::string::npos) << text;
    EXPECT_NE(text.find("window=0r/1310720w\n"), std::string::npos) << text;
    // Colour 3 is plane 0 alone; at x 100 each of the 8 glyph rows spans two
    // bytes: 16 bytes read and written.
    EXPECT_NE(text.find("trace: drv_text(\"A\", 100, 200) ax=0x0000 dx=0x0000 removed=8 ports=32r/16w banks=16 "
                        "window=16r/16w\n"),
              std::string::npos)
        << text;
}

} // namespace
} // namespace vuv::test
