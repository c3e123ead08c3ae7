// A rig is the whole setup a host drives: built with the defaults it draws
// on either CPU, its state reader reads the image it runs, and its options
// reach the machine before the host does anything with it.
#include <gtest/gtest.h>

#include "host/genuine_image.h"
#include "host/rig.h"

namespace vuv::test {
namespace {

TEST(rig, draws_on_either_cpu_and_reads_the_state_of_its_own_image) {
    for (const pc::cpu_kind cpu : {pc::cpu_kind::native, pc::cpu_kind::x86}) {
        SCOPED_TRACE(cpu == pc::cpu_kind::x86 ? "x86" : "native");
        host::rig_options o;
        o.config.cpu = cpu;
        host::rig r(o);
        EXPECT_EQ(r.cpu_kind(), cpu);
        EXPECT_EQ(r.x86() != nullptr, cpu == pc::cpu_kind::x86);
        ASSERT_TRUE(r.session().handshake_done());
        host::session& s = r.session();
        s.call("drv_open", {1});
        s.call("drv_set_window", {0, 0, 1599, 1279});
        s.call("drv_set_color", {9});
        s.call("drv_line", {10, 20, 19, 20});
        for (unsigned x = 10; x < 20; ++x) EXPECT_EQ(r.machine().board.pixel(x, 20), 9) << x;
        EXPECT_EQ(r.machine().board.pixel(20, 20), 0);
        const std::optional<host::driver_state_view> st = r.state_reader()();
        ASSERT_TRUE(st.has_value());
        EXPECT_TRUE(st->session_open);
        EXPECT_EQ(st->color, 9);
        EXPECT_EQ(st->win_xmax, 1599);
    }
}

TEST(rig, another_build_of_the_genuine_image_has_no_state_it_can_read) {
    host::rig_options o;
    o.config.cpu = pc::cpu_kind::x86;
    o.image = host::genuine_image();
    o.image.back() ^= 1;   // past the code: the image still runs
    host::rig r(o);
    r.session().call("drv_open", {1});
    EXPECT_FALSE(r.state_reader()().has_value());
}

TEST(rig, its_options_reach_the_machine_before_the_host_uses_it) {
    host::rig_options o;
    o.config.device_present = false;
    o.handshake = false;
    o.strict = true;
    o.guard = true;
    host::rig r(o);
    EXPECT_FALSE(r.machine().device_present());
    EXPECT_FALSE(r.session().handshake_done());
    EXPECT_THROW(r.session().call("drv_get_color", {}), host::host_error);
    EXPECT_TRUE(r.runtime().guard().enabled());
    // Strict DOS leaves junk where a successful free leaves AX undefined.
    const host::dos_reply got = r.session().dos_alloc(1);
    ASSERT_TRUE(got.ok);
    pc::int_regs regs;
    regs.ax = 0x4900;
    regs.es = got.value;
    r.machine().dos.int21(regs);
    EXPECT_EQ(regs.ax, 0xDEAD);

    EXPECT_EQ(r.handshake().code, 13);
    const host::call_result c = r.session().call("drv_open", {1});
    EXPECT_EQ(c.get("status"), 10) << "no board answers";
    EXPECT_TRUE(r.runtime().guard().findings.empty());
}

TEST(rig, the_native_guard_is_refused_on_the_emulated_386) {
    host::rig_options o;
    o.config.cpu = pc::cpu_kind::x86;
    o.guard = true;
    EXPECT_THROW(host::rig r(o), std::runtime_error);
    o.guard = false;
    host::rig r(o);
    EXPECT_THROW(r.guard_on(), std::runtime_error);
}

} // namespace
} // namespace vuv::test
