// Host scripts: parsing, arguments and errors.
#include <gtest/gtest.h>

#include <sstream>

#include "host/script.h"
#include "tests/host/script_test.h"

namespace vuv::test {
namespace {

// Checks a script without running it and returns the message of the script_error, or "(no error)"
// when the script is accepted. In the accepted case *line is left as it was, so callers start it
// at 0, which no real line has. Any other exception type passes through and fails the calling
// test.
std::string parse_error(const std::string& script, unsigned* line = nullptr) {
    std::istringstream in(script);
    try {
        host::check_script(in);
    } catch (const host::script_error& e) {
        if (line != nullptr) *line = e.line();
        return e.what();
    }
    return "(no error)";
}

TEST(script_parse_test, bad_lines_are_reported_with_their_line_number) {
    using namespace std::string_literals;
    struct case_t {
        // A std::string, not a const char*, because some rows hold zero bytes: the s suffix keeps
        // the length, where a plain literal would end at the first zero. Those rows also split
        // literals, as in "\xFE" "d", because d is a hex digit and would otherwise be taken into
        // the escape.
        std::string script;
        unsigned line;
        const char* message;   // the whole message, or a part of it with `part`
        bool part = false;
    } cases[] = {
        {"drv_line 1 2 3\n", 1, "drv_line takes 4 arguments (x1 y1 x2 y2), got 3"},
        {"drv_close 1\n", 1, "drv_close takes no arguments, got 1"},
        {"drv_set_color 1\ndrv_set_color 2 3\n", 2, "drv_set_color takes 1 argument (color), got 2"},
        {"# fine\n\ndrv_lin 1 2 3 4\n", 3, "unknown slot drv_lin; did you mean drv_line?"},
        {"drv_frobnicate 1\n", 1, "unknown slot drv_frobnicate"},
        {"expext pixel 1 2 3\n", 1, "unknown slot or command expext; did you mean expect?"},
        {"drv_line 1 2 3 x\n", 1, "argument y2 of drv_line must be a number, not x"},
        {"drv_line 1 2 3 70000\n", 1, "argument y2 of drv_line: 70000 is outside -32768..65535"},
        {"drv_line -32769 2 3 4\n", 1, "argument x1 of drv_line: -32769 is outside -32768..65535"},
        {"drv_line 0x100000000 2 3 4\n", 1, "argument x1 of drv_line: 0x100000000 is outside -32768..65535"},
        {"drv_point_pattern 1 words(1 65536)\n", 1, "a word of words(): 65536 is outside -32768..65535"},
        {"drv_text 5 100 200\n", 1, "argument string of drv_text is a buffer", true},
        {"drv_text \"abc 100 200\n", 1, "unterminated string"},
        {"drv_text \"\\q\" 1 2\n", 1, "unknown escape \\q"},
        {"drv_text bytes(4G) 1 2\n", 1, "bytes() takes hex bytes, not 4G"},
        {"expect pixel 1 2\n", 1, "expect pixel takes 3 arguments (X Y V), got 2"},
        {"dos fail 1\n", 1, "dos fail takes 2 to 3 arguments (FUNCTION ERROR [COUNT]), got 1"},
        {"dos xyzzy 1\n", 1, "unknown form of dos: xyzzy; dos takes alloc, free, largest, chain, fail"},
        {"print stat\n", 1, "unknown form print stat; did you mean state?"},
        {"expect nonzero -1\n", 1, "expect nonzero N: -1 is outside 0..4294967295"},
        // A host command's number is refused outside the range it can use,
        // never wrapped into it.
        {"dos fail 256 8\n", 1, "dos fail FUNCTION: 256 is outside 0..255"},
        {"dos fail 0x48 0x10000\n", 1, "dos fail ERROR: 0x10000 is outside 0..65535"},
        {"dos fail 0x48 8 -1\n", 1, "dos fail COUNT: -1 is outside 0..4294967295"},
        {"bios mode 256\n", 1, "bios mode N: 256 is outside 0..255"},
        {"bios mode -1\n", 1, "bios mode N: -1 is outside 0..255"},
        {"expect pixel 0 0 16\n", 1, "expect pixel V: 16 is outside 0..15"},
        {"expect pixel -1 0 0\n", 1, "expect pixel X: -1 is outside 0..65535"},
        {"print pixel 0 -1\n", 1, "print pixel Y: -1 is outside 0..65535"},
        {"print work 0 -1\n", 1, "print work COUNT: -1 is outside 0..65535"},
        {"print memory 0x40 2\n", 1, "print memory SEG:OFF is SEG:OFF, two numbers such as 0x0040:0x0049, not 0x40"},
        {"print memory 0x40:x 2\n", 1, "print memory SEG:OFF is SEG:OFF, two numbers such as 0x0040:0x0049, not 0x40:x"},
        {"print memory 0x10000:0 2\n", 1, "print memory SEG:OFF: 0x10000:0 is outside 0000:0000..FFFF:FFFF"},
        {"print memory 0:-1 2\n", 1, "print memory SEG:OFF: 0:-1 is outside 0000:0000..FFFF:FFFF"},
        {"print memory 0:0 65536\n", 1, "print memory COUNT: 65536 is outside 0..65535"},
        {"dos alloc -1\n", 1, "dos alloc PARAS: -1 is outside 0..65535"},
        {"dos free 65536\n", 1, "dos free SEG: 65536 is outside 0..65535"},
        {"expect result status -1\n", 1, "expect result V: -1 is outside 0..65535"},
        {"driver_entry 70000\n", 1, "driver_entry MAGIC: 70000 is outside -32768..65535"},
        // Bytes that have no place in a script are named with their column.
        {"drv_line 1 2\x01 3 4\n", 1, "byte 0x01 at column 13"},
        {"drv_open 1\nexpect\x00pixel\n"s, 2, "byte 0x00 at column 7 (a binary or UTF-16 file? scripts are ASCII text)"},
        {"\xFF\xFE" "d\0r\0"s, 1, "byte 0xFF at column 1 (a binary or UTF-16 file?", true},
        {"drv_open 1\n\xEF\xBB\xBF" "drv_close\n", 2, "byte 0xEF at column 1 outside a string", true},
        {"drv_text \"a\x07\" 1 2\n", 1, "byte 0x07 at column 12 inside a string; write it as \\x07"},
    };
    // The checks inside are EXPECT, not ASSERT, so one bad row does not hide the rows after it.
    // The trace names the script that failed.
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.script);
        unsigned line = 0;
        const std::string what = parse_error(c.script, &line);
        // A row whose script is wrongly accepted fails here too, since line then stays 0 and each
        // expected line is 1 or more.
        EXPECT_EQ(line, c.line);
        if (c.part) EXPECT_NE(what.find(c.message), std::string::npos) << what;
        else EXPECT_EQ(what, c.message);
    }
}

TEST(script_parse_test, huge_words_and_buffers_are_refused_in_a_few_words) {
    // One million characters stays below the line limit of 1,048,576 bytes even with the text put
    // before it, so the line is read and the refusal comes from the word itself.
    const std::string word(1'000'000, 'z');
    // The same word stands in turn as the line's first word, a slot's argument, a command's form
    // and the name of a result, so each of these messages has to shorten it.
    for (const std::string& script : {word + "\n", "drv_line 1 2 3 " + word + "\n", "dos " + word + "\n",
                                      "expect result " + word + " 1\n"}) {
        const std::string what = parse_error(script);
        // The bound keeps a script's own text from flooding the message. The failure output is cut
        // to 200 characters for the same reason.
        EXPECT_LT(what.size(), 200u) << what.substr(0, 200);
        EXPECT_NE(what.find("zzz... (1000000 bytes)"), std::string::npos) << what.substr(0, 200);
    }
    // A line beyond the limit is refused by its number, read no further
    // than the limit: input without line ends is never taken whole.
    for (const std::string& script : {"drv_open 1\n" + std::string(20'000'000, 'z') + "\n",
                                      "drv_open 1\n" + std::string(host::max_line_bytes + 1, '\0')}) {
        unsigned line = 0;
        EXPECT_EQ(parse_error(script, &line), "a line holds at most 1048576 bytes, and this one is longer "
                                              "(a binary file? scripts are text)");
        EXPECT_EQ(line, 2u);
    }
    // A line of exactly the limit is read (and judged by what it holds).
    EXPECT_EQ(parse_error("drv_open 1 #" + std::string(host::max_line_bytes - 12, 'z') + "\ndrv_close 1\n"),
              "drv_close takes no arguments, got 1");
    std::string big = "drv_point_pattern 1 bytes(";
    // The <= is meant: it writes one byte more than the limit, 65505 against 65504. At three
    // characters a byte the line is about 196,500 characters, well within the line limit, so the
    // buffer limit is the one that speaks.
    for (size_t i = 0; i <= host::max_buffer_bytes; ++i) big += "00 ";
    EXPECT_EQ(parse_error(big + ")\n"),
              "bytes(...) holds at most 65504 bytes, the most one host buffer takes");
    EXPECT_EQ(parse_error("png " + word + "\n"), "png FILE: a file name holds at most 4096 bytes, not 1000000");
    // The length before the string is a single byte, so 255 is the largest it can state; 256
    // characters is the first size that must be refused.
    EXPECT_EQ(parse_error("drv_text \"" + std::string(256, 'a') + "\" 1 2\n"),
              "argument string of drv_text: a length-prefixed string holds at most 255 bytes, this one 256");
}

// Arguments of a slot are 16-bit words, and signed and unsigned spellings meet in the same bits:
// -1 and 65535 both give 0xFFFF, and -32768 gives 0x8000. Numbers of a host command are kept apart
// in numbers and are wider.
TEST(script_parse_test, numbers_and_buffers_carry_their_values) {
    std::istringstream in(
        "\xEF\xBB\xBF" "drv_move_to -1 0xFFFF\n"
        "drv_text \"A\\x41\\\"\\n\" 65535 -32768  # comment\n"
        "drv_point_pattern 1 words(1 -2)\n"
        "drv_raster_image bytes(F0 0f 7) 1 2 0 0 15 0 0\n"
        "expect nonzero 2048000\n");
    const std::vector<host::script_line> lines = host::parse_script(in);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].keyword, "drv_move_to");   // the byte-order mark is skipped
    EXPECT_EQ(lines[0].args[0].word(), 0xFFFF);
    EXPECT_EQ(lines[0].args[1].word(), 0xFFFF);
    // data() holds the characters with their escapes resolved and no length byte in front.
    EXPECT_EQ(lines[1].args[0].data(), (std::vector<uint8_t>{'A', 'A', '"', '\n'}));
    EXPECT_EQ(lines[1].args[1].word(), 0xFFFF);
    EXPECT_EQ(lines[1].args[2].word(), 0x8000);
    // Words are stored low byte first: 1 becomes 01 00, and -2, which is 0xFFFE, becomes FE FF.
    EXPECT_EQ(lines[2].args[1].data(), (std::vector<uint8_t>{1, 0, 0xFE, 0xFF}));
    EXPECT_EQ(lines[3].args[0].data(), (std::vector<uint8_t>{0xF0, 0x0F, 0x07}));
    // 2048000 is 1600 x 1280, the count of a fully lit screen. It does not fit in 16 bits, so this
    // fails if command numbers are cut to a word.
    EXPECT_EQ(lines[4].numbers[0], 2048000u);
}

// The run reads a checked script's packed records: each must give back the
// line exactly as the parser made it.
TEST(script_parse_test, a_checked_line_unpacks_as_it_was_parsed) {
    std::vector<std::string> texts = {
        "drv_open 1",
        "drv_move_to -1 0xFFFF",
        "drv_line -32768 65535 0 -64",
        "drv_text \"A\\x41\\\"\\n\" 65535 -32768",
        "drv_text \"caf\xC3\xA9\" 10 20",                    // noted: bytes from 0x80 as themselves
        "drv_text \"\\xC3\\xA9\" 10 20",                      // not noted: written as escapes
        "drv_text \"\" 1 2",
        "drv_text_cstr 3 \"x\\xFFy\" 5 6",
        "drv_text bytes(00 FF) 1 2",
        "drv_point_pattern 1 \"abcd\"",
        "drv_point_pattern 1 words(1 -2 0x7FFF)",
        "drv_raster_image bytes(F0 0f 7) 1 2 0 0 15 0 0",
        "drv_point_pattern 3 bytes()",
        "expect nonzero 4294967295",
        "expect pixel 1599 1279 15",
        "expect result status 0",
        "expect png \"a b.png\"",
        "png out.png",
        "dos fail 0x48 8",
        "dos fail 0x48 8 3",
        "dos chain",
        "stats reset",
        "driver_entry -1",
        "driver_entry 0xA55B 16",
        "drv_line 1 2 3 4",   // after the others: a reused line drops what they left
    };
    // Buffers of every size up to the largest: more than one block of records.
    for (size_t size : {size_t{127}, size_t{128}, size_t{16384}, host::max_buffer_bytes}) {
        // Eighteen copies of the largest buffer carry about 1.18 million bytes of data. Fewer
        // copies could leave the size check on checked.bytes() below unmet, and the step from one
        // block to the next untested.
        for (int copy = 0; copy < (size == host::max_buffer_bytes ? 18 : 2); ++copy) {
            std::string line = "drv_point_pattern " + std::to_string(size / 4) + " bytes(";
            // The digits are shifted by the copy number, so buffers of the same size differ: copy
            // 0 starts 0 1 2 and copy 1 starts 1 2 3. A reader that handed back a neighbour's
            // bytes would be noticed.
            for (size_t i = 0; i < size; ++i) line += std::to_string((i + copy) % 10) + " ";
            texts.push_back(line + ")");
        }
    }
    // A short line after the largest buffers: the reader's reused line must let go of their data
    // as well.
    texts.push_back("drv_line 1 2 3 4");
    std::string script;
    std::vector<host::script_line> parsed;
    unsigned n = 0;
    for (const std::string& t : texts) {
        script += t + "\n\n# between\n";
        // A fresh line for each text, so that the expected values cannot carry anything over from
        // the text before. The reading loop below reuses one line on purpose.
        host::script_line l;
        n += 3;
        ASSERT_TRUE(host::parse_line(t, n - 2, l)) << t;
        parsed.push_back(l);
    }
    std::istringstream in(script);
    const host::checked_script checked = host::check_script(in);
    // lines() counts empty and comment lines too, while records() counts only lines that hold
    // something to run, a third as many here.
    EXPECT_EQ(checked.lines(), n);
    ASSERT_EQ(checked.records(), parsed.size());
    ASSERT_GT(checked.bytes(), size_t{2} << 20);   // the records fill more than one block
    host::checked_script::reader r(checked);
    host::script_line got;
    for (const host::script_line& want : parsed) {
        // The distance from the start of parsed is the index of this line, and it fits texts
        // because each text added exactly one entry to parsed. The loop must therefore take its
        // elements by reference.
        SCOPED_TRACE(texts[&want - parsed.data()]);
        ASSERT_TRUE(r.next(got));
        EXPECT_EQ(got.number, want.number);
        EXPECT_EQ(got.keyword, want.keyword);
        EXPECT_EQ(got.is_slot, want.is_slot);
        EXPECT_EQ(got.slot, want.slot);
        EXPECT_EQ(got.command, want.command);
        // ASSERT rather than EXPECT: the loop below indexes both lists by the size of want.args,
        // so a shorter list in got would be read past its end.
        ASSERT_EQ(got.args.size(), want.args.size());
        for (size_t i = 0; i < want.args.size(); ++i) {
            EXPECT_EQ(got.args[i].type(), want.args[i].type()) << i;
            EXPECT_EQ(got.args[i].word(), want.args[i].word()) << i;
            EXPECT_EQ(got.args[i].number(), want.args[i].number()) << i;
            EXPECT_EQ(got.args[i].data(), want.args[i].data()) << i;
        }
        EXPECT_EQ(got.numbers, want.numbers);
        EXPECT_EQ(got.words, want.words);
        EXPECT_EQ(got.notes, want.notes);
    }
    EXPECT_FALSE(r.next(got));
}

TEST_F(script_run_test, a_buffer_of_the_largest_size_reaches_the_driver) {
    // The parser's limit is what the host can place: a buffer of exactly
    // that size is passed and the call is made.
    std::string script = "drv_open 1\ndrv_set_window 0 0 1599 1279\ndrv_point_pattern 1 bytes(";
    // With count 1 only the first four bytes make a point: 0A 00 00 00 is x = 10, y = 0, the pixel
    // checked at the end. The remaining bytes only bring the buffer to its full size.
    for (size_t i = 0; i < host::max_buffer_bytes; ++i) script += i == 0 ? "0A " : "00 ";
    script += ")\nexpect pixel 10 0 15\n";
    EXPECT_NO_THROW(run(script));
}

TEST_F(script_run_test, handshake_line_prints_the_block_and_the_notice) {
    const std::string out = run("driver_entry 0xA55B\n");
    EXPECT_NE(out.find("driver_entry: code=13 table="), std::string::npos) << out;
    EXPECT_NE(out.find(" colors=16 paragraphs="), std::string::npos) << out;
    EXPECT_NE(out.find("notice: VUV display driver"), std::string::npos) << out;
    // With another magic number the notice must not appear.
    EXPECT_EQ(run("driver_entry 0xA55A\n").find("notice:"), std::string::npos);
}

TEST_F(script_run_test, dos_commands_show_the_arena_and_inject_faults) {
    std::string out = run("dos alloc 16\n");
    ASSERT_NE(out.find("dos alloc: segment=0x"), std::string::npos) << out;
    // Without COUNT the fault is used up by one call: of the two allocations one reports error 8
    // and the other still gets a segment.
    out = run("dos fail 0x48 8\ndos alloc 16\ndos alloc 16\n");
    EXPECT_NE(out.find("dos alloc: error=8 largest="), std::string::npos) << out;
    EXPECT_NE(out.find("dos alloc: segment=0x"), std::string::npos) << out;
    // An error that DOS itself returns is printed as a result and the script goes on. Freeing one
    // of the host's own blocks, in the next test, stops the script with an error instead.
    out = run("dos free 0x0010\n");
    EXPECT_EQ(out, "dos free: error=9\n");
}

TEST_F(script_run_test, dos_free_of_the_hosts_own_blocks_is_refused) {
    const std::string chain = run("dos chain\n");
    for (const uint16_t seg : {host().host_seg(), host().image().segment}) {
        const std::string what = run_error("dos free " + std::to_string(seg) + "\n");
        EXPECT_NE(what.find("refused: it is the script host's own block"), std::string::npos) << what;
    }
    // The chain is compared as printed before and after, so a refusal that came only after the
    // block had been released would show here.
    EXPECT_EQ(run("dos chain\n"), chain);
    // The driver still answers: nothing under the host was freed.
    EXPECT_EQ(run("drv_open 1\ndrv_get_extent\n").substr(0, 17), "drv_open: status=");
}

TEST_F(script_run_test, failed_expects_and_pixels_off_the_screen_name_their_line) {
    struct case_t {
        const char* script;
        unsigned line;
        const char* message;
    } cases[] = {
        {"expect nonzero 0\nexpect pixel 5 5 3\n", 2, "expected pixel 5 5 to be 3, found 0"},
        {"expect pixel 1600 0 0\n", 1, "pixel 1600 0 is off the screen (1600 x 1280)"},
        {"print pixel 0 1280\n", 1, "pixel 0 1280 is off the screen (1600 x 1280)"},
        {"drv_get_extent\nexpect result max_x 1600\n", 2, "expected drv_get_extent max_x to be 1600, found 1599"},
        {"drv_get_color\nexpect result divisor 1\n", 2, "drv_get_color gave no divisor"},
        {"expect result status 0\n", 1, "no slot has returned anything yet"},
    };
    // The machine is not reset between rows, yet the last row expects that no slot has returned
    // anything: a result is remembered within one run and must not pass to the next.
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.script);
        unsigned line = 0;
        EXPECT_EQ(run_error(c.script, &line), c.message);
        EXPECT_EQ(line, c.line);
    }
    EXPECT_NO_THROW(run("drv_get_extent\nexpect result max_y 1279\nexpect pixel 1599 1279 0\n"));
}

TEST_F(script_run_test, trace_shows_each_call_its_line_and_its_cost) {
    host::run_options o;
    o.trace = host::run_options::trace_form::text;
    const std::string text =
        run("drv_set_color 3\ndrv_open 1\n\ndrv_set_window 0 0 1599 1279\ndrv_text \"A\" 100 200\n", o);
    EXPECT_NE(text.find("trace: line 1: drv_set_color(3) ax="), std::string::npos) << text;
    EXPECT_NE(text.find(" removed=2 ports=0r/0w banks=0 window=0r/0w\n"), std::string::npos) << text;
    // The open clears four planes of 1280 rows: 1,310,720 window bytes.
    EXPECT_NE(text.find("trace: line 2: drv_open(1) ax=0x0000"), std::string::npos) << text;
    // 1,310,720 over 4 x 1280 rows is 256 bytes a row in each plane, more than the 200 that 1600
    // visible pixels need, so the part beyond the right edge is cleared too.
    EXPECT_NE(text.find("window=0r/1310720w\n"), std::string::npos) << text;
    // Colour 3 is plane 0 alone; at x 100 each of the 8 glyph rows spans two
    // bytes: 16 bytes read and written.
    EXPECT_NE(text.find("trace: line 5: drv_text(\"A\", 100, 200) ax=0x0000 dx=0x0000 removed=8 ports=32r/16w "
                        "banks=16 window=16r/16w\n"),
              std::string::npos)
        << text;
}

TEST_F(script_run_test, a_checked_script_runs_every_line_and_shows_progress) {
    std::istringstream in("drv_open 1\n# a comment\ndrv_set_window 0 0 1599 1279\ndrv_line 0 0 9 0\nexpect nonzero 10\n");
    const host::checked_script checked = host::check_script(in);
    // The comment counts as a line but makes no record. Progress is shown against lines, hence "1
    // of 5" below and not "1 of 4".
    EXPECT_EQ(checked.lines(), 5u);
    EXPECT_EQ(checked.records(), 4u);
    std::ostringstream out, progress;
    host::script_runner r(host(), out);
    host::run_options o;
    o.progress = &progress;
    o.progress_after = 0;   // show from the first line
    r.set_options(o);
    r.run(checked);
    // Every line ran (the last one checks the line's pixels), in order.
    EXPECT_EQ(out.str().rfind("drv_open: status=0 buffer=0x", 0), 0u) << out.str();
    const std::string shown = progress.str();
    EXPECT_EQ(shown.rfind("\rvuv: line 1 of 5 (20%)", 0), 0u) << shown;
    // The progress text must end with a return to column 1 and the terminal's erase-to-end-of-line
    // sequence, so that no part of it stays in front of later output.
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\x1b[K") << shown;
}

// print memory shows host memory as it lies, across a segment's end: the
// driver's own bytes after drv_open wrote its work-buffer segment there.
TEST_F(script_run_test, print_memory_shows_host_memory_in_hex) {
    auto& mem = m().mem;
    const uint32_t at = pc::memory::linear(0x1234, 0xFFFE);
    // Written by linear address, because the last two bytes lie beyond offset 0xFFFF of segment
    // 0x1234, where a 16-bit offset would wrap to the segment's start. The first byte is at
    // 0x12340 + 0xFFFE = 0x2233E, the same place as 0x12350 + 0xFFEE.
    for (uint32_t i = 0; i < 4; ++i) mem.write8(at + i, static_cast<uint8_t>(0xA0 + i));
    EXPECT_EQ(run("print memory 0x1234:0xFFFE 4\nprint memory 0x1234:0 0\n"),
              "memory 1234:FFFE: A0 A1 A2 A3\nmemory 1234:0000:\n");
    // The same bytes from the next segment's view, one paragraph on.
    EXPECT_EQ(run("print memory 0x1235:0xFFEE 2\n"), "memory 1235:FFEE: A0 A1\n");
    // The work buffer seen both ways.
    const std::string out = run("drv_open 1\n");
    // "buffer=0x" is 9 characters, and the four hex digits of the segment follow it.
    const std::string seg = out.substr(out.find("buffer=0x") + 9, 4);
    mem.write8(static_cast<uint16_t>(std::stoul(seg, nullptr, 16)), 1, 0x5A);
    EXPECT_EQ(run("print work 0 2\nprint memory 0x" + seg + ":0 2\n"),
              "work 0: 00 5A\nmemory " + seg + ":0000: 00 5A\n");
}

} // namespace
} // namespace vuv::test

