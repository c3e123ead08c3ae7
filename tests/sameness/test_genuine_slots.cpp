// Every slot of the genuine image keeps the calling convention on the
// emulated 386: it removes exactly its argument words, and the host finds
// BP, SI, DI, DS, SS and the upper halves of EBX, ESI, EDI, EBP as it left
// them (the emulated CPU checks those halves on every call).
#include <gtest/gtest.h>

#include "driver/frame/dispatch.h"
#include "host/rig.h"
#include "host/slot_catalogue.h"

namespace {

// Arguments a host would plausibly pass: small on-screen values, short
// strings, buffers as large as the words say.
std::vector<vuv::host::arg> plain_args(const vuv::host::slot_signature& sig) {
    using vuv::host::arg;
    using K = vuv::host::param_kind;
    std::vector<arg> args;
    for (const vuv::host::param_desc& p : sig.params) {
        switch (p.kind) {
        case K::word: args.emplace_back(std::string(p.name) == "max_index" ? 1 : 12); break;
        case K::lstr_ptr: args.push_back(arg::text("AB")); break;
        case K::cstr_ptr: args.push_back(arg::bytes({'A', 'B', 0})); break;
        case K::data_ptr: args.push_back(arg::bytes(std::vector<uint8_t>(12 * 12 * 4, 0x5A))); break;
        default: break;
        }
    }
    return args;
}

class genuine_slot_test : public ::testing::TestWithParam<pc::cpu_kind> {};

TEST_P(genuine_slot_test, every_slot_removes_its_words_and_keeps_the_hosts_registers) {
    vuv::host::rig_options o;
    o.config.cpu = GetParam();
    vuv::host::rig rig(o);
    pc::machine& m = rig.machine();
    vuv::host::session& s = rig.session();
    s.call("drv_open", {1});
    s.call("drv_set_window", {0, 0, 1599, 1279});
    pc::cpu_state& r = m.cpu.regs;
    for (unsigned k = 0; k < vuv::frame::slot_count; ++k) {
        const vuv::host::slot_signature* sig = vuv::host::find_slot_signature(k);
        ASSERT_NE(sig, nullptr);
        SCOPED_TRACE(sig->name);
        if (k == 1 || k == 3) continue;   // closing comes last
        r.bp = static_cast<uint16_t>(0x1000 + k);
        r.si = static_cast<uint16_t>(0x2000 + k);
        r.di = static_cast<uint16_t>(0x3000 + k);
        const pc::cpu_state before = r;
        try {
            s.call(k, plain_args(*sig));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        EXPECT_EQ(m.cpu.last_bytes_removed(), 2 * vuv::frame::slot_table[k].words);
        EXPECT_EQ(r.bp, before.bp);
        EXPECT_EQ(r.si, before.si);
        EXPECT_EQ(r.di, before.di);
        EXPECT_EQ(r.ds, before.ds);
        EXPECT_EQ(r.ss, before.ss);
        EXPECT_EQ(r.sp, before.sp);
        EXPECT_EQ(r.cs, before.cs);
        EXPECT_EQ(r.ip, before.ip);
    }
    for (unsigned k : {3u, 1u}) {
        s.call(k, {});
        EXPECT_EQ(m.cpu.last_bytes_removed(), 0);
    }
    EXPECT_TRUE(m.dos.chain_intact());
}

INSTANTIATE_TEST_SUITE_P(cpus, genuine_slot_test, ::testing::Values(pc::cpu_kind::x86, pc::cpu_kind::native),
                         [](const auto& i) { return i.param == pc::cpu_kind::x86 ? "x86" : "native"; });

} // namespace
