// The machine options `vuv run`, `vuv plot` and the API share.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/host_options.h"

namespace vuv::test {
namespace {

// parse_board takes everything or nothing. WxHxP with an optional @VERSION, each number decimal or
// hex after 0x, fills four fields; other text returns false and changes none. In "0x400x0x300x4"
// the second x cannot be a hex digit and so ends the first number: 0x400 is 1024 and 0x300 is 768.
TEST(host_options, boards_are_read_whole_or_refused_untouched) {
    // A refused case gives only its text and false. Its numbers stay zero and are not used, since
    // the settings from before the call are expected then.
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
        // These two fields are no part of the board text. They get values of their own here, so
        // that a parser that replaced the whole structure would be noticed.
        dev.refuses_read = true;
        dev.sends = 7;
        const pc::zozavev_settings before = dev;
        ASSERT_EQ(host::parse_board(c.text, dev), c.ok);
        // The last two values are what was set above, as a board that is taken must leave them
        // too.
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
    // Stand for the program and the command, which is why the loop below starts at 2.
    words.insert(words.begin(), {"vuv", "run"});
    std::vector<char*> argv;
    // The pointers go into the strings' own storage, so words must not change after this. It is a
    // copy, so the caller's list stays as it was.
    for (std::string& w : words) argv.push_back(w.data());
    std::vector<std::string> rest;
    for (int i = 2; i < static_cast<int>(argv.size()); ++i) {
        // The parser moves i to the last word it takes, and the loop's ++i goes on from there:
        // with --board at 2 and its value at 3, the next word tried is 4. A word it returns false
        // for is kept.
        if (!host::parse_machine_option(static_cast<int>(argv.size()), argv.data(), i, o)) rest.push_back(argv[i]);
    }
    return rest;
}

TEST(host_options, machine_options_fill_the_config_and_leave_the_rest) {
    host::machine_options o;
    // Words of other kinds stand at the start and in the middle, to show that they come back in
    // order and that no option takes a neighbour's word.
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
    // command_line() must give text that the same parser reads. It is split at white space, which
    // suits these values because none holds a space.
    std::istringstream words(o.command_line() + " --no-board");
    std::vector<std::string> list;
    for (std::string w; words >> w;) list.push_back(w);
    EXPECT_TRUE(parse(list, again).empty()) << o.command_line();
    EXPECT_FALSE(again.config.device_present);
    // Takes back the one option added to the text, after which both must write the same line.
    again.config.device_present = true;
    EXPECT_EQ(again.command_line(), o.command_line());
    // Options left at their defaults are not written, so an untouched machine gives an empty line.
    EXPECT_EQ(host::machine_options{}.command_line(), "");
}

TEST(host_options, bad_machine_options_say_what_they_want) {
    namespace fs = std::filesystem;
    // The process id keeps the files of test processes that run at the same time apart.
    const fs::path dir = fs::temp_directory_path() / ("vuv_options_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string empty = (dir / "empty.drv").string(), text = (dir / "notes.txt").string();
    // The temporary stream creates the file and closes it at the end of the statement, so both
    // files are complete before a case reads them.
    std::ofstream{empty};
    std::ofstream{text} << "not a driver\n";
    // A message may be only the beginning of the expected one. The sizes sit just over the limit:
    // 2049 is one more than 2048, and 0x801 is 2049 again in hex.
    const struct {
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {{"--board", "huge"}, "--board wants WxHxP[@VERSION], not huge"},
        // The frame buffer holds 2048 x 2048 pixels a plane; a picture of 65535 x 65535 would take 8 GB.
        {{"--board", "65535x65535x4"},
         "--board: a board shows at most 2048 x 2048 pixels (its frame buffer holds no more), not 65535 x 65535"},
        {{"--board", "2049x600x4"}, "--board: a board shows at most 2048 x 2048 pixels"},
        {{"--board", "800x0x801x4"}, "--board: a board shows at most 2048 x 2048 pixels"},
        {{"--board"}, "--board needs a value"},
        {{"--board-sends", "37"}, "--board-sends: 37 is outside 0..36"},
        {{"--board-sends", "all"}, "--board-sends wants a number, not all"},
        {{"--bios-mode", "256"}, "--bios-mode: 256 is outside 0..255"},
        {{"--bios-mode", "-1"}, "--bios-mode wants a number, not -1"},
        {{"--cpu", "z80"}, "--cpu wants native or x86"},
        {{"--image", "/nonexistent/image.exe"}, "cannot read /nonexistent/image.exe: No such file or directory"},
        // An empty file is no image (and never quietly the built-in one);
        // what is read stops at the largest image a host could load.
        {{"--image", empty}, "the image " + empty + " is empty"},
        {{"--image", dir.string()}, "cannot read " + dir.string() + ": Is a directory"},
        {{"--image", "/dev/zero"}, "the image /dev/zero is larger than 1048576 bytes, more than real-mode memory holds"},
        {{"--image", text}, "the image " + text + ": not an MZ executable"},
        {{"--png-scale", "0"}, "--png-scale"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        host::machine_options o;
        try {
            parse(c.words, o);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            // rfind with position 0 can match only at the start, so a result of 0 means that the
            // text begins with the message.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
    fs::remove_all(dir);
}

// A script's first line may name its machine; it takes only the options
// that shape the machine, never a file to read or write.
TEST(host_options, a_scripts_options_line_sets_its_machine_and_nothing_else) {
    // The last three fields are what the machine must be after a line that is taken. The first
    // line changes them, "--no-board" changes one, and a comment or an ordinary call leaves the
    // defaults.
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
            // Reached only when nothing was thrown, so a case that names a refusal fails here.
            EXPECT_EQ(c.refused, nullptr) << "accepted";
        } catch (const std::runtime_error& e) {
            // An ASSERT, because the next line uses the pointer as a string and a null one must
            // not get there.
            ASSERT_NE(c.refused, nullptr) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind(c.refused, 0), 0u) << e.what();
            // The machine is not looked at after a refusal, so this test makes no promise about
            // options that came before the bad word.
            continue;
        }
        EXPECT_EQ(o.config.device.width, c.width);
        EXPECT_EQ(o.config.device_present, c.present);
        EXPECT_EQ(o.config.cpu, c.cpu);
        // Checked for every line that is taken: no file to write and no image to read may come
        // from a script.
        EXPECT_TRUE(o.png_path.empty());
        EXPECT_TRUE(o.image.empty());
    }
}

} // namespace
} // namespace vuv::test
