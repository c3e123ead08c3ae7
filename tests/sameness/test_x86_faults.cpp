// A fault inside the genuine driver reaches the host as one clear line:
// the slot, "the driver faulted", what and where. The machine stays usable.
#include <gtest/gtest.h>

#include <sstream>

#include "host/driver_image.h"
#include "host/genuine_image.h"
#include "host/rig.h"
#include "host/script.h"
#include "tests/sameness/twin.h"

namespace {

// The genuine image with one slot's entry jumping to other code, placed
// over the banner (which a handshake with 0xA55A does not print).
std::vector<uint8_t> patched(unsigned slot, std::vector<uint8_t> code) {
    constexpr uint16_t at = 0x10;
    std::vector<uint8_t> f = vuv::host::genuine_image();
    const uint32_t header = uint32_t{static_cast<uint16_t>(f[8] | (f[9] << 8))} * 16;
    const uint32_t table = header + vuv::host::genuine_image_layout().table_offset;
    const uint16_t entry = static_cast<uint16_t>(f[table + 2 * slot] | (f[table + 2 * slot + 1] << 8));
    const auto rel = static_cast<uint16_t>(at - (entry + 3));
    const uint8_t jump[] = {0xE9, static_cast<uint8_t>(rel), static_cast<uint8_t>(rel >> 8)};
    for (size_t i = 0; i < 3; ++i) f[header + entry + i] = jump[i];
    for (size_t i = 0; i < code.size(); ++i) f[header + at + i] = code[i];
    return f;
}

// The emulated 386 with this image, the handshake not yet made.
vuv::host::rig_options x86(std::vector<uint8_t> image) {
    vuv::host::rig_options o;
    o.config.cpu = pc::cpu_kind::x86;
    o.image = std::move(image);
    o.handshake = false;
    return o;
}

TEST(x86_fault_test, a_fault_names_the_slot_and_the_place_and_the_next_call_runs) {
    struct fault_case { const char* what; std::vector<uint8_t> code; const char* want; };
    const fault_case cases[] = {
        {"invalid opcode", {0x0F, 0x0B}, "drv_get_color: the driver faulted: invalid opcode at "},
        {"runaway loop", {0xEB, 0xFE}, "drv_get_color: the driver faulted: no return after 50000 instructions (runaway loop?) at "},
        {"wild jump", {0xEA, 0x00, 0x00, 0x00, 0xF0}, "drv_get_color: the driver faulted: ran outside the driver's code, at F000:0000"},
        // mov ax, 5000h; mov ss, ax; mov sp, 100h; mov ds, ax; ud2: lost on a stack of its own
        {"fault on another stack", {0xB8, 0x00, 0x50, 0x8E, 0xD0, 0xBC, 0x00, 0x01, 0x8E, 0xD8, 0x0F, 0x0B},
         "drv_get_color: the driver faulted: invalid opcode at "},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.what);
        vuv::host::rig rig(x86(patched(7, c.code)));
        rig.x86()->set_step_bound(50000);
        rig.handshake();
        pc::machine& m = rig.machine();
        vuv::host::session& s = rig.session();
        std::istringstream in("drv_set_color 5\ndrv_get_color\n");
        std::ostringstream out;
        vuv::host::script_runner runner(s, out);
        try {
            runner.run(vuv::host::parse_script(in));
            ADD_FAILURE() << "no fault reported";
        } catch (const vuv::host::script_error& e) {
            EXPECT_EQ(e.line(), 2u);
            EXPECT_EQ(std::string(e.what()).rfind(c.want, 0), 0u) << e.what();
        }
        // The host has its registers back and the driver answers again.
        EXPECT_EQ(m.cpu.regs.sp, vuv::host::session::stack_top);
        EXPECT_EQ(m.cpu.regs.ss, s.host_seg());
        EXPECT_EQ(m.cpu.regs.cs, s.host_seg());
        EXPECT_EQ(m.cpu.regs.ds, s.host_seg() + 0x100);
        EXPECT_NO_THROW(s.call("drv_set_color", {9}));
    }
}

TEST(x86_fault_test, the_native_builds_image_is_named_as_such) {
    vuv::host::rig rig(x86(vuv::host::driver_image()));
    try {
        rig.handshake();
        ADD_FAILURE() << "the gates ran";
    } catch (const pc::cpu_fault& e) {
        EXPECT_EQ(std::string(e.what()).rfind("driver_entry: the driver faulted: a gate into the native build", 0), 0u)
            << e.what();
    }
}

// The guard of the torture runs sees a stray store of the genuine driver
// (here one into the BIOS data area) and only that.
TEST(x86_guard_test, a_store_outside_the_calls_memory_is_a_finding) {
    vuv::sameness::twin_options opt;
    opt.guarded = true;
    // push ds; push 0x50; pop ds; mov byte [0], 0xAB; pop ds; retf
    opt.x86_image = patched(7, {0x1E, 0x6A, 0x50, 0x1F, 0xC6, 0x06, 0x00, 0x00, 0xAB, 0x1F, 0xCB});
    vuv::sameness::twin t(opt);
    ASSERT_EQ(t.handshake(), "");
    std::istringstream in("drv_open 1\ndrv_get_extent\ndrv_get_color\n");
    const std::vector<vuv::host::script_line> lines = vuv::host::parse_script(in);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(t.run(lines[i]), "");
    EXPECT_TRUE(t.findings().empty()) << "a session's own stores and its output words are allowed";
    t.run(lines[2]);
    EXPECT_EQ(t.findings(), std::vector<std::string>{"x86 slot 7 wrote 00500h"});
}

} // namespace
