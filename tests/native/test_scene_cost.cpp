// What the benchmark scene costs the board: the driver's algorithms fix
// every port access and window byte, so however the simulated PC carries
// them, these counts stay as they are. The guarded door (as the torture
// runs use it) must count exactly as the direct one.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "host/driver_image.h"
#include "host/guard_feed.h"
#include "host/script.h"
#include "host/session.h"
#include "native/runtime.h"
#include "pc/machine.h"

namespace vuv::test {
namespace {

struct scene_cost {
    const char* script;
    uint64_t port_reads, port_writes, bank_selects, window_reads, window_writes;
};

pc::board_counters run_script(const std::string& name, bool guarded) {
    std::ifstream file(std::string(VUV_SOURCE_DIR) + "/bench/scene/" + name + ".vuv");
    std::stringstream text;
    text << file.rdbuf();
    std::istringstream in(text.str());
    const std::vector<host::script_line> lines = host::parse_script(in);
    EXPECT_FALSE(lines.empty()) << name;
    pc::machine m;
    native::runtime rt(m);
    if (guarded) {
        rt.guard().enable(true);
        rt.set_operation_budget(uint64_t{1} << 40);
    }
    host::session s(m, host::driver_image());
    native::guard_feed f(rt.guard());
    if (guarded) s.set_observer(&f);
    s.handshake(0xA55A);
    std::ostringstream out;
    host::script_runner(s, out).run(lines);
    if (guarded) EXPECT_TRUE(rt.guard().findings.empty()) << name;
    return m.board.counters();
}

TEST(scene_cost, every_category_costs_the_board_what_it_always_has) {
    const scene_cost costs[] = {
        {"base", 111, 61, 41, 0, 1318720},
        {"lines", 7516185, 15032209, 15032189, 15032148, 16350868},
        {"rects", 4888871, 9777557, 9777537, 9777496, 11096216},
        {"circles", 7033967, 3516989, 3516969, 3516928, 4835648},
        {"filled", 2778639, 5556853, 5556833, 5556792, 6875512},
        {"text", 1776815, 3553469, 3553449, 3553408, 4872128},
    };
    for (const scene_cost& c : costs) {
        for (bool guarded : {false, true}) {
            // The guarded door is slower: once, on the smallest categories, is enough.
            if (guarded && c.port_writes > 4000000) continue;
            SCOPED_TRACE(std::string(c.script) + (guarded ? " guarded" : ""));
            const pc::board_counters got = run_script(c.script, guarded);
            EXPECT_EQ(got.port_reads, c.port_reads);
            EXPECT_EQ(got.port_writes, c.port_writes);
            EXPECT_EQ(got.bank_selects, c.bank_selects);
            EXPECT_EQ(got.window_read_bytes, c.window_reads);
            EXPECT_EQ(got.window_write_bytes, c.window_writes);
        }
    }
}

} // namespace
} // namespace vuv::test
