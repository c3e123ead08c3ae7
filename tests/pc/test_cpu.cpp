/*
 * Checks how the simulated CPU runs a far call into a routine made of jumps, a gate and a far
 * return. Tests write the machine code into memory with code and gate, set a lambda as the gate's
 * behaviour, then call far_call directly or through error_of. While the call runs, the CPU hands
 * the gate's number to the lambda, which may read the stack or alter registers. Afterwards the
 * tests check that the stack, return address and preserved registers came back as the caller left
 * them, or that the error text names what did not.
 */
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "pc/cpu.h"
#include "pc/memory.h"

namespace {

struct lambda_gates : pc::gate_handler {
    std::function<void(uint16_t, pc::cpu&)> fn;
    void run_gate(uint16_t id, pc::cpu& c) override { fn(id, c); }
};

class cpu_test : public ::testing::Test {
protected:
    static constexpr uint16_t code_seg = 0x2000;
    pc::memory mem;
    pc::cpu c{mem};
    lambda_gates gates;

    // Also called in mid-test to restore these registers and the handler after a failed call; code
    // already written to memory stays.
    void SetUp() override {
        c.regs.ss = 0x3000;
        c.regs.sp = 0x0100;
        c.regs.cs = 0x1234;  // where the host "calls from"
        c.regs.ip = 0x0042;
        c.regs.bp = 0x1111;
        c.regs.si = 0x2222;
        c.regs.di = 0x3333;
        c.regs.ds = 0x4444;
        c.set_gate_handler(&gates);
        // An empty std::function would throw bad_function_call, which error_of does not catch, so
        // a do-nothing gate is the default.
        gates.fn = [](uint16_t, pc::cpu&) {};
    }
    void code(uint16_t off, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) mem.raw_write8(pc::memory::linear(code_seg, off++), b);
    }
    // A gate is six bytes: 0F 0B, 'V', 'G' and the number, low byte first. The return follows at
    // off + 6: CA with a byte count if arguments are to be removed, plain CB if not.
    void gate(uint16_t off, uint16_t id, uint16_t retf_bytes) {
        code(off, {0x0F, 0x0B, 'V', 'G', static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)});
        if (retf_bytes)
            code(off + 6, {0xCA, static_cast<uint8_t>(retf_bytes), static_cast<uint8_t>(retf_bytes >> 8)});
        else
            code(off + 6, {0xCB});
    }
    // Gives the message of the call_error, or an empty string when the call returns normally.
    std::string error_of(uint16_t off) {
        try {
            c.far_call(code_seg, off);
        } catch (const pc::call_error& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(cpu_test, gate_reads_arguments_in_push_order_and_retf_n_removes_them) {
    // The table entry jumps to the gate, as the native image lays it out.
    code(0x0000, {0xE9, 0x0D, 0x00});  // JMP 0x0010
    gate(0x0010, 28, 8);
    std::vector<uint16_t> args;
    uint16_t seen_id = 0, gate_ip = 0;
    gates.fn = [&](uint16_t id, pc::cpu& cpu) {
        seen_id = id;
        // IP still points at the gate's first byte while the handler runs, not past it.
        gate_ip = cpu.regs.ip;
        // Last pushed is nearest the return address (4 bytes: IP, CS).
        for (uint16_t k = 4; k >= 1; --k) args.push_back(cpu.stack_word(static_cast<uint16_t>(2 + 2 * k)));
        cpu.regs.ax = 0xBEEF;
    };
    // Four words take SP from 0x0100 to 0x00F8, and the far call's CS and IP take it to 0x00F4.
    // The handler therefore finds 40 at SP+4 and 10 at SP+10.
    for (uint16_t v : {10, 20, 300, 40}) c.push16(v);
    const uint16_t sp_before_push = 0x0100;
    c.far_call(code_seg, 0x0000);

    EXPECT_EQ(seen_id, 28);
    EXPECT_EQ(gate_ip, 0x0010);
    EXPECT_EQ(args, (std::vector<uint16_t>{10, 20, 300, 40}));
    EXPECT_EQ(c.last_bytes_removed(), 8);
    EXPECT_EQ(c.regs.sp, sp_before_push);
    EXPECT_EQ(c.regs.cs, 0x1234);
    EXPECT_EQ(c.regs.ip, 0x0042);
    EXPECT_EQ(c.regs.ax, 0xBEEF);
    // The return address really was on the stack in memory.
    EXPECT_EQ(mem.read16(0x3000, 0x0100 - 8 - 4), 0x0042);
    // Returning moves SP but does not erase the words below it, so they can still be read here.
    EXPECT_EQ(mem.read16(0x3000, 0x0100 - 8 - 2), 0x1234);
}

TEST_F(cpu_test, follows_short_and_near_jumps_backwards_and_forwards) {
    // Displacements count from the next instruction: 0x0102 + 0x7E = 0x0180.
    code(0x0100, {0xEB, 0x7E});        // JMP SHORT 0x0180
    code(0x0180, {0xE9, 0x7D, 0xFE});  // JMP NEAR 0x0000 (0x0183 - 0x0183)
    gate(0x0000, 7, 0);
    unsigned calls = 0;
    gates.fn = [&](uint16_t id, pc::cpu&) { EXPECT_EQ(id, 7); ++calls; };
    c.far_call(code_seg, 0x0100);
    EXPECT_EQ(calls, 1u);
    EXPECT_EQ(c.last_bytes_removed(), 0);
}

TEST_F(cpu_test, a_routine_that_does_not_preserve_a_register_is_an_error) {
    gate(0x0000, 1, 0);
    struct clobber { const char* name; uint16_t pc::cpu_state::*reg; };
    const clobber cases[] = {
        {"BP", &pc::cpu_state::bp}, {"SI", &pc::cpu_state::si}, {"DI", &pc::cpu_state::di},
        {"DS", &pc::cpu_state::ds},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        // The member pointer lets one lambda spoil whichever register the case names.
        gates.fn = [&](uint16_t, pc::cpu& cpu) { cpu.regs.*k.reg = 0xDEAD; };
        const std::string err = error_of(0x0000);
        EXPECT_NE(err.find(k.name), std::string::npos) << err;
        // The message must show the wrong value found as well as the register's name.
        EXPECT_NE(err.find("DEAD"), std::string::npos) << err;
    }
    // AX, BX, CX, DX and ES are the routine's to change.
    SetUp();
    gates.fn = [](uint16_t, pc::cpu& cpu) { cpu.regs.bx = cpu.regs.cx = cpu.regs.dx = cpu.regs.es = 1; };
    EXPECT_EQ(error_of(0x0000), "");
}

TEST_F(cpu_test, changing_ss_or_returning_elsewhere_is_an_error) {
    gate(0x0000, 1, 0);
    gates.fn = [](uint16_t, pc::cpu& cpu) {
        // Move the stack: same bytes, other segment.
        for (uint16_t k = 0; k < 4; ++k)
            cpu.mem().write8(0x3001, static_cast<uint16_t>(cpu.regs.sp - 16 + k), cpu.mem().read8(0x3000, static_cast<uint16_t>(cpu.regs.sp + k)));
        // Segment 0x3001 starts 16 bytes above 0x3000, so with SP lowered by 16 the stack is at
        // the same linear address (3000:00FC is 3001:00EC). The far return still finds its
        // address, leaving the changed SS as the only error.
        cpu.regs.ss = 0x3001;
        cpu.regs.sp = static_cast<uint16_t>(cpu.regs.sp - 16);
    };
    EXPECT_NE(error_of(0x0000).find("SS"), std::string::npos);

    SetUp();
    // The word at SP is the return IP; 0x0043 in place of 0x0042 sends the return one byte past
    // the caller's address.
    gates.fn = [](uint16_t, pc::cpu& cpu) { cpu.mem().write16(cpu.regs.ss, cpu.regs.sp, 0x0043); };
    const std::string err = error_of(0x0000);
    EXPECT_NE(err.find("1234:0043"), std::string::npos) << err;
}

TEST_F(cpu_test, unknown_opcode_endless_loop_and_missing_handler_are_errors) {
    code(0x0000, {0x90});  // NOP is not part of what the native image contains
    const std::string op = error_of(0x0000);
    EXPECT_NE(op.find("90"), std::string::npos) << op;
    EXPECT_NE(op.find("2000:0000"), std::string::npos) << op;

    // Displacement -2 from 0x0012 leads back to 0x0010, so the call ends only if the CPU itself
    // gives up.
    code(0x0010, {0xEB, 0xFE});  // JMP $
    EXPECT_NE(error_of(0x0010).find("did not return"), std::string::npos);

    gate(0x0020, 3, 0);
    c.set_gate_handler(nullptr);
    EXPECT_NE(error_of(0x0020).find("gate"), std::string::npos);
}

} // namespace
