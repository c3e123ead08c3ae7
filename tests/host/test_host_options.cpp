// The machine options `vuv run`, `vuv plot` and the API share.
#include <gtest/gtest.h>

#include <sstream>

#include "host/host_options.h"

namespace vuv::test {
namespace {

TEST(host_options, boards_are_read_whole_or_refused_untouched) {
    const struct {
        const char* text;
        bool ok;
        uint16_t w, h, p, version;
    } cases[] = {
        {"1600x1280x4", true, 1600, 1280, 4, 0x0300},
        {"1024x768x4@0x0310", true, 1024, 768, 4, 0x0310},
        {"0x400x0x300x4@0X200", true, 1024, 768, 4, 0x0200},
        {"64x48x1@784", true, 64, 48, 1, 784},
        {"1x1x0", true, 1, 1, 0, 0x0300},
        {"0x0x0", false},   // hex 0 and 0: the digits after 0x are hex
        {"65535x1x1@0xFFFF", true, 65535, 1, 1, 0xFFFF},
        {"", false},
        {"1600x1280", false},
        {"1600x1280x", false},
        {"1600x1280x4@", false},
        {"1600x1280x4@0x", false},
        {"1600x1280x4x2", false},
        {"-1x1280x4", false},
        {"+5x1x1", false},
        {"1600 x1280x4", false},
        {"1600x1280x4 ", false},
        {"65536x1x1", false},
        {"1x1x1@0x10000", false},
        {"99999999999x1x1", false},
        {"1600X1280X4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        pc::zozavev_settings dev;
        dev.refuses_read = true;
        dev.sends = 7;
        const pc::zozavev_settings before = dev;
        ASSERT_EQ(host::parse_board(c.text, dev), c.ok);
        const pc::zozavev_settings want =
            c.ok ? pc::zozavev_settings{c.w, c.h, c.p, c.version, true, 7} : before;
        EXPECT_EQ(dev.width, want.width);
        EXPECT_EQ(dev.height, want.height);
        EXPECT_EQ(dev.planes, want.planes);
        EXPECT_EQ(dev.version, want.version);
        EXPECT_TRUE(dev.refuses_read);
        EXPECT_EQ(dev.sends, 7);
    }
}

// Runs the options through the parser as a command's loop would; the
// words it does not take come back.
std::vector<std::string> parse(std::vector<std::string> words, host::machine_options& o) {
    words.insert(words.begin(), {"vuv", "run"});
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    std::vector<std::string> rest;
    for (int i = 2; i < static_cast<int>(argv.size()); ++i) {
        if (!host::parse_machine_option(static_cast<int>(argv.size()), argv.data(), i, o)) rest.push_back(argv[i]);
    }
    return rest;
}

TEST(host_options, machine_options_fill_the_config_and_leave_the_rest) {
    host::machine_options o;
    const auto rest = parse({"--stats", "--board", "800x600x4@0x0200", "--board-refuses-read", "--board-sends", "12",
                             "s.vuv", "--bios-mode", "0x12", "--cpu", "x86", "--png", "a.png", "--png-scale", "3",
                             "--crop", "1", "2", "30", "40"},
                            o);
    EXPECT_EQ(rest, (std::vector<std::string>{"--stats", "s.vuv"}));
    const pc::machine_config& c = o.config;
    EXPECT_EQ(c.device.width, 800);
    EXPECT_EQ(c.device.height, 600);
    EXPECT_EQ(c.device.version, 0x0200);
    EXPECT_TRUE(c.device.refuses_read);
    EXPECT_EQ(c.device.sends, 12);
    EXPECT_TRUE(c.device_present);
    EXPECT_EQ(c.bios_mode, 0x12);
    EXPECT_EQ(c.cpu, pc::cpu_kind::x86);
    EXPECT_EQ(o.png_path, "a.png");
    EXPECT_EQ(o.png.scale, 3u);
    EXPECT_EQ(o.png.crop_width, 30u);

    // The options written back give the same machine.
    host::machine_options again;
    std::istringstream words(o.command_line() + " --no-board");
    std::vector<std::string> list;
    for (std::string w; words >> w;) list.push_back(w);
    EXPECT_TRUE(parse(list, again).empty()) << o.command_line();
    EXPECT_FALSE(again.config.device_present);
    again.config.device_present = true;
    EXPECT_EQ(again.command_line(), o.command_line());
    EXPECT_EQ(host::machine_options{}.command_line(), "");
}

TEST(host_options, bad_machine_options_say_what_they_want) {
    const struct {
        std::vector<std::string> words;
        const char* message;
    } cases[] = {
        {{"--board", "huge"}, "--board wants WxHxP[@VERSION], not huge"},
        {{"--board"}, "--board needs a value"},
        {{"--board-sends", "37"}, "--board-sends wants 0 to 36 bytes"},
        {{"--bios-mode", "256"}, "--bios-mode wants a mode number"},
        {{"--cpu", "z80"}, "--cpu wants native or x86"},
        {{"--image", "/nonexistent/image.exe"}, "cannot read /nonexistent/image.exe"},
        {{"--png-scale", "0"}, "--png-scale"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        host::machine_options o;
        try {
            parse(c.words, o);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

// A script's first line may name its machine; it takes only the options
// that shape the machine, never a file to read or write.
TEST(host_options, a_scripts_options_line_sets_its_machine_and_nothing_else) {
    const struct {
        const char* line;
        const char* refused;   // the start of the message, or null when taken
        uint16_t width;
        bool present;
        pc::cpu_kind cpu;
    } cases[] = {
        {"# options: --board 800x600x4@0x0200 --cpu x86", nullptr, 800, true, pc::cpu_kind::x86},
        {"# options:\t--no-board\r", nullptr, 1600, false, pc::cpu_kind::native},
        {"# options:", nullptr, 1600, true, pc::cpu_kind::native},
        {"# a comment naming --png", nullptr, 1600, true, pc::cpu_kind::native},
        {"drv_open 1", nullptr, 1600, true, pc::cpu_kind::native},
        {"# options: --png /tmp/from_a_script.png", "the options line names the machine only", 1600, true,
         pc::cpu_kind::native},
        {"# options: --image /nonexistent/image.exe", "the options line names the machine only", 1600, true,
         pc::cpu_kind::native},
        {"# options: --crop 0 0 1 1", "the options line names the machine only", 1600, true, pc::cpu_kind::native},
        {"# options: --board huge", "the options line: --board wants", 1600, true, pc::cpu_kind::native},
        {"# options: --no-board stray", "the options line: unknown option stray", 1600, true, pc::cpu_kind::native},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        host::machine_options o;
        try {
            host::apply_script_options(c.line, o);
            EXPECT_EQ(c.refused, nullptr) << "accepted";
        } catch (const std::runtime_error& e) {
            ASSERT_NE(c.refused, nullptr) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind(c.refused, 0), 0u) << e.what();
            continue;
        }
        EXPECT_EQ(o.config.device.width, c.width);
        EXPECT_EQ(o.config.device_present, c.present);
        EXPECT_EQ(o.config.cpu, c.cpu);
        EXPECT_TRUE(o.png_path.empty());
        EXPECT_TRUE(o.image.empty());
    }
}

} // namespace
} // namespace vuv::test
