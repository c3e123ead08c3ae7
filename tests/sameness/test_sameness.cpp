// The native build and the genuine image agree after every call: on the
// example scripts, on torture scripts under both write guards, and the
// comparison itself notices a difference and names it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "host/script.h"
#include "tests/sameness/torture_script.h"
#include "tests/sameness/twin.h"

namespace vuv::sameness {
namespace {

std::vector<host::script_line> parse(const std::string& text) {
    std::istringstream in(text);
    return host::parse_script(in);
}

std::string read_text(const std::filesystem::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> examples() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(VUV_SOURCE_DIR "/examples"))
        if (e.path().extension() == ".vuv") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each example with the board's port trace on, compared port by port, and
// off, as a plain run goes.
class example_sameness : public ::testing::TestWithParam<std::tuple<std::string, bool>> {};

TEST_P(example_sameness, both_cpus_agree_after_every_line) {
    const auto& [name, traced] = GetParam();
    const std::string text = read_text(VUV_SOURCE_DIR "/examples/" + name);
    twin_options opt;
    opt.config = example_config(text);
    opt.port_trace = traced;
    twin t(opt);
    ASSERT_EQ(t.handshake(), "");
    EXPECT_EQ(t.run_script(parse(text)), "");
    EXPECT_GT(t.x86_instructions(), 1000u) << "the genuine driver ran";
}

// Every field of the state changed in turn, with calls that warn for each
// reason that reads the state.
TEST(state_sameness, print_state_and_warnings_agree_on_every_field) {
    twin_options opt;
    opt.warn = true;
    twin t(opt);
    ASSERT_EQ(t.handshake(), "");
    EXPECT_EQ(t.run_script(parse(read_text(VUV_SOURCE_DIR "/tests/sameness/state_and_warnings.vuv"))), "");
    const std::string out = t.x86_side().out.str();
    EXPECT_NE(out.find("state: session=open work_buffer=0x"), std::string::npos) << out;
    EXPECT_NE(out.find("warning: drv_line changed no pixel: the window is reversed"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(examples, example_sameness, ::testing::Combine(::testing::ValuesIn(examples()), ::testing::Bool()),
                         [](const auto& i) {
                             const std::string& name = std::get<0>(i.param);
                             return name.substr(0, name.find('.')) + (std::get<1>(i.param) ? "" : "_untraced");
                         });

TEST(torture_sameness, arbitrary_host_behaviour_under_both_guards) {
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        twin_options opt;
        opt.guarded = true;
        opt.config = torture_config(seed);
        twin t(opt);
        ASSERT_EQ(t.handshake(seed % 2 ? 0xA55A : 0xA55B), "");
        const std::string script = torture_script(seed, 150);
        EXPECT_EQ(t.run_script(parse(script)), "") << "replay: the script of seed " << seed << "\n" << script;
        for (const std::string& f : t.findings()) ADD_FAILURE() << f;
    }
}

// The comparison catches what it is there for: a difference planted on
// one side is named with what and where.
TEST(twin_compare, names_the_first_difference) {
    struct plant_case {
        const char* what;
        void (*plant)(side& native, side& x86);
        const char* want;
    };
    const plant_case cases[] = {
        {"a plane byte",
         [](side& n, side& x) {
             // The same window write on both, of different values.
             n.m->mem.write8(0xB000, 0x0123, 0x00);
             x.m->mem.write8(0xB000, 0x0123, 0x40);
         },
         "plane byte bank 60 offset 0123: native 00, x86 40"},
        {"a port write", [](side&, side& x) { x.m->io.out8(0x3B8, 0x0A); },
         "port access 0 of the line: native none, x86 out8 3B8=000A"},
        {"a DOS block", [](side&, side& x) { pc::int_regs r; r.ax = 0x4800; r.bx = 1; x.m->dos.int21(r); },
         "DOS chain: native 0700 M"},
        {"a host word", [](side&, side& x) { x.m->mem.write16(x.s->host_seg() + 0x100, 0x0200, 0xBEEF); },
         "memory at "},
        {"the drawing state", [](side&, side& x) { x.s->call("drv_move_to", {7, -8}); },
         "driver state: native session=open work_buffer=0x"},
    };
    for (const plant_case& c : cases) {
        SCOPED_TRACE(c.what);
        twin t({});
        ASSERT_EQ(t.handshake(), "");
        ASSERT_EQ(t.run_script(parse("drv_open 1\ndrv_set_color 15\ndrv_line 0 0 100 100\n")), "");
        c.plant(t.native_side(), t.x86_side());
        const std::string d = t.compare();
        EXPECT_NE(d.find(c.want), std::string::npos) << d;
    }
}

} // namespace
} // namespace vuv::sameness
