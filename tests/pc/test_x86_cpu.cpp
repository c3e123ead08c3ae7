// The emulated x86 on small routines of our own (x86_routines.asm): the
// stack convention of a far call, the board's ports and window, the DOS and
// BIOS services with their carry, and every kind of fault it must report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace {

constexpr uint16_t code_seg = 0x2000;
// The CS:IP the host appears to call from. The values are easy to recognise when the return
// address is looked up on the stack.
constexpr uint16_t host_cs = 0x1234, host_ip = 0x0042;

// Reads the assembled routines as raw bytes. If the file cannot be opened the result is empty,
// which SetUp turns into a failed assertion.
std::vector<uint8_t> routines() {
    std::ifstream f(VUV_X86_ROUTINES, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

pc::machine_config x86_config() {
    pc::machine_config cfg;
    cfg.cpu = pc::cpu_kind::x86;
    return cfg;
}

class x86_cpu_test : public ::testing::Test {
protected:
    pc::machine m{x86_config()};
    // Refers into m, so m has to be declared first.
    pc::cpu& c = m.cpu;

    void SetUp() override {
        const std::vector<uint8_t> code = routines();
        ASSERT_FALSE(code.empty()) << "no routines at " << VUV_X86_ROUTINES;
        for (size_t i = 0; i < code.size(); ++i)
            m.mem.raw_write8(pc::memory::linear(code_seg, static_cast<uint16_t>(i)), static_cast<uint8_t>(code[i]));
        // Must follow the copy: the raw writes changed the code bytes, and nothing held from their
        // earlier contents may be run.
        m.x86()->invalidate_code();
        c.regs.ss = 0x3000;
        c.regs.sp = 0x0100;
        c.regs.cs = host_cs;
        c.regs.ip = host_ip;
        // Each of these registers gets its own value, so a routine that fails to preserve one is
        // reported with a number that identifies it, such as 2222 for SI.
        c.regs.bp = 0x1111;
        c.regs.si = 0x2222;
        c.regs.di = 0x3333;
        c.regs.ds = c.regs.es = 0x4444;
        // Bounds a routine that never returns; the expected text for routine 6 quotes this number.
        m.x86()->set_step_bound(100000);
    }
    // The routine file begins with a table of words, and word k is the offset of routine k within
    // code_seg.
    uint16_t entry(unsigned k) { return m.mem.read16(code_seg, static_cast<uint16_t>(2 * k)); }
    // The words are pushed in the order given, so the last one ends up nearest the return address.
    void call(unsigned k, std::initializer_list<uint16_t> words = {}) {
        for (uint16_t w : words) c.push16(w);
        c.far_call(code_seg, entry(k));
    }
    // Runs a routine and returns the text of the fault, or an empty string if there was none. SP
    // is saved before the words are pushed and put back either way, because a faulting routine may
    // never reach the return that removes them.
    std::string error_of(unsigned k, std::initializer_list<uint16_t> words = {}) {
        const uint16_t sp = c.regs.sp;
        try {
            call(k, words);
        } catch (const pc::call_error& e) {
            c.regs.sp = sp;
            return e.what();
        }
        c.regs.sp = sp;
        return "";
    }
};

TEST_F(x86_cpu_test, far_call_reads_words_in_push_order_and_retf_n_removes_them) {
    call(0, {0x7000, 0x0234});
    EXPECT_EQ(c.regs.ax, 0x7234);
    // Two words make 4 bytes, and the routine itself removes them, so SP is back at 0100h.
    EXPECT_EQ(c.last_bytes_removed(), 4);
    EXPECT_EQ(c.regs.sp, 0x0100);
    EXPECT_EQ(c.regs.cs, host_cs);
    EXPECT_EQ(c.regs.ip, host_ip);
    EXPECT_EQ(c.last_instructions(), 6u) << "push, mov, mov, add, pop, retf";
    // The return address went onto the host's stack.
    EXPECT_EQ(m.mem.read16(0x3000, 0x00F8), host_ip);
    // From SP = 0100h the two words take it to 00FCh; the far call then stores CS at 00FAh and IP
    // at 00F8h.
    EXPECT_EQ(m.mem.read16(0x3000, 0x00FA), host_cs);
}

TEST_F(x86_cpu_test, in_and_out_reach_the_board_with_their_width) {
    m.board.set_port_trace(true);
    call(1);
    EXPECT_EQ(m.board.reg(0x20), 0x05);
    EXPECT_EQ(m.board.reg(0x22), 0x07);
    EXPECT_EQ(c.regs.ax, 0x05);
    const std::vector<pc::port_event>& t = m.board.port_trace();
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].kind, pc::port_event::out8);
    EXPECT_EQ(t[2].kind, pc::port_event::out16);
    // A word written to the port carries the register number in its low byte and the value in its
    // high byte: 0722h puts 07h into register 22h.
    EXPECT_EQ(t[2].value, 0x0722);
    EXPECT_EQ(t[4].kind, pc::port_event::in8);
    EXPECT_EQ(m.board.counters().bank_selects, 2u);
}

TEST_F(x86_cpu_test, window_accesses_go_to_the_board_byte_by_byte) {
    call(2, {0x0010, 0x5A});
    EXPECT_EQ(c.regs.ax, 0x5A) << "the byte reads back through the window";
    // One byte at 0010h and one word at 0012h make three. The counters are checked before the
    // reads below, which pass through the window too and would be counted.
    EXPECT_EQ(m.board.counters().window_write_bytes, 3u);
    EXPECT_EQ(m.board.counters().window_read_bytes, 1u);
    EXPECT_EQ(m.mem.read8(0xB000, 0x0010), 0x5A);
    EXPECT_EQ(m.mem.read16(0xB000, 0x0012), 0x1234);
    // Plain RAM under the window's address is untouched.
    EXPECT_EQ(m.mem.raw_read8(0xB0010), 0);
}

TEST_F(x86_cpu_test, dos_and_bios_services_return_registers_and_carry) {
    const uint16_t largest = m.dos.largest_free();
    // Routine 3 hands its word to 48h and turns the carry flag into DX: 0 for clear, FFFFh for
    // set.
    call(3, {0x0010});
    EXPECT_EQ(c.regs.dx, 0) << "carry clear";
    const uint16_t seg = c.regs.ax;
    bool found = false;
    // DOS returns the first data paragraph, so the matching MCB is one below it.
    for (const pc::mcb_info& b : m.dos.chain()) found = found || (b.mcb + 1 == seg && b.paragraphs == 0x10);
    EXPECT_TRUE(found) << m.dos.chain_summary();

    call(3, {0xFFFF});
    EXPECT_EQ(c.regs.dx, 0xFFFF) << "carry set";
    EXPECT_EQ(c.regs.ax, 8);
    m.dos.fail(0x48, 7);
    call(3, {0x0001});
    EXPECT_EQ(c.regs.dx, 0xFFFF);
    EXPECT_EQ(c.regs.ax, 7);
    EXPECT_LT(m.dos.largest_free(), largest);

    call(4);
    EXPECT_EQ(c.regs.ax & 0xFF, 7) << "mode 7, as the machine starts";
}

TEST_F(x86_cpu_test, upper_halves_kept_by_push_and_pop_pass) {
    // The comparison is between the state before the call and after it, so a routine may use the
    // upper halves as long as it restores them.
    EXPECT_EQ(error_of(13), "");
}

// Each expected text is searched for within the message. Where at is 0 or more, the address of
// routine start plus at is appended; -1 marks faults whose expected text carries no address.
TEST_F(x86_cpu_test, faults_are_reported_with_their_place) {
    // The place is the faulting instruction, given from its routine's start
    // (for an access to no memory, the start of the code it ran in).
    struct fault_case { unsigned routine; std::initializer_list<uint16_t> words; const char* want; int at; };
    const fault_case cases[] = {
        {5, {}, "invalid opcode at ", 1},
        {6, {}, "no return after 100000 instructions (runaway loop?) at ", 0},
        {7, {}, "divide error at ", 7},
        {8, {}, "changed SI: 2222 before the call, 1234 after", -1},
        {9, {}, "the upper half of EBX changed: B3B3 before the call, 1234 after", -1},
        {16, {}, "the call changed FS: F5F5 before the call, 0000 after", -1},
        {17, {}, "stopped without returning (HLT?) at ", 1},
        {11, {}, "read of 4 bytes at unmapped address 2FFFF0h in the code from ", 0},
    };
    for (const fault_case& f : cases) {
        SCOPED_TRACE(f.routine);
        std::string want = f.want;
        if (f.at >= 0) {
            char place[16];
            std::snprintf(place, sizeof place, "%04X:%04X", code_seg, entry(f.routine) + f.at);
            want += place;
        }
        const std::string e = error_of(f.routine, f.words);
        EXPECT_NE(e.find(want), std::string::npos) << e;
    }
    // The machine is usable after a fault.
    call(0, {1, 2});
    EXPECT_EQ(c.regs.ax, 3);
    call(10, {1, 2});
    // Routine 10 removes only 2 of the 4 bytes pushed. That is not treated as a fault; the count
    // is simply available to the caller.
    EXPECT_EQ(c.last_bytes_removed(), 2);
}

TEST_F(x86_cpu_test, code_range_catches_a_wild_jump) {
    // The range covers the first 1000h bytes of code_seg. Routine 14 leaves it and is stopped at
    // 0040:0000, while routine 0 stays inside and still runs.
    m.x86()->set_code_range(pc::memory::linear(code_seg, 0), pc::memory::linear(code_seg, 0x1000));
    EXPECT_EQ(error_of(14), "ran outside the driver's code, at 0040:0000");
    EXPECT_EQ(error_of(0, {1, 2}), "");
}

TEST_F(x86_cpu_test, access_check_sees_every_byte_of_data_the_code_touches) {
    // Run once before the check is set, so that the routine's code is
    // already translated when the check comes: it must see it all the same.
    call(12, {0x5000, 0x0006});
    std::vector<std::pair<uint32_t, bool>> seen;
    // The callback refers to the local list seen, so it is removed again further down, before the
    // list goes out of scope.
    m.x86()->set_access_check([&](uint32_t lin, bool write, uint8_t) { seen.emplace_back(lin, write); });
    call(12, {0x5000, 0x0007});
    // 5000:0007 is linear 50007h, and true marks a write.
    const std::pair<uint32_t, bool> stray{0x50007, true};
    EXPECT_NE(std::find(seen.begin(), seen.end(), stray), seen.end());
    EXPECT_EQ(m.mem.raw_read8(0x50007), 0xAB);
    m.x86()->set_access_check({});
    seen.clear();
    call(12, {0x5000, 0x0008});
    EXPECT_TRUE(seen.empty());
}

TEST_F(x86_cpu_test, an_odd_word_in_the_window_is_two_bytes_at_their_own_offsets) {
    // The word is A55Ah, stored low byte first: 5Ah at 0021h and A5h at 0022h.
    call(15, {0x0021});
    EXPECT_EQ(m.mem.read8(0xB000, 0x0021), 0x5A);
    EXPECT_EQ(m.mem.read8(0xB000, 0x0022), 0xA5);
    EXPECT_EQ(m.board.counters().window_write_bytes, 2u);
}

TEST(x86_cpu_kind, machine_carries_the_cpu_its_config_names) {
    pc::machine native;
    EXPECT_EQ(native.cpu.kind(), pc::cpu_kind::native);
    // The x86() pointer is null unless the configuration asks for that CPU, so the fixture above
    // depends on x86_config.
    EXPECT_EQ(native.x86(), nullptr);
    pc::machine x86{x86_config()};
    EXPECT_EQ(x86.cpu.kind(), pc::cpu_kind::x86);
    EXPECT_NE(x86.x86(), nullptr);
}

} // namespace
