// driver_entry of the genuine image on an x86 (Unicorn, 16-bit mode) as an
// 8086, a 286 and a 386 answer its processor check: the older two get the
// notice and nothing else, the 386 gets the handshake. An 8086 keeps FLAGS
// bits 12-15 set and a 286 in real mode keeps bits 12-14 clear; the test
// makes each PUSHF of the check push what that processor would push.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/frame/image_layout.h"
#include "host/genuine_image.h"
#include "host/image_loader.h"

namespace vuv::test {
namespace {

namespace L = frame::image_layout;

enum class cpu_model { i8086, i286, i386 };

constexpr uint16_t load_seg = 0x1000;
constexpr uint16_t host_seg = 0x0700;     // the host's data: parameter block at +0x10
constexpr uint16_t block_off = 0x10;
constexpr uint16_t return_seg = 0x0800;   // a HLT the far return lands on
constexpr uint16_t stack_seg = 0x9000;
constexpr uint16_t stack_top = 0xFFF0;

struct entry_run {
    uint16_t ax = 0, sp = 0, bp = 0, si = 0, di = 0, ds = 0;
    uint16_t block[5] = {};
    std::string console;
    std::vector<uint16_t> resize;   // BX of each INT 21h 4Ah, with ES = the load segment
    bool resize_es_ok = true;
    uc_err err = UC_ERR_OK;
};

struct machine_state {
    cpu_model model;
    uint64_t entry_begin, entry_end;   // linear range of the processor check
    entry_run* run;
};

uint16_t reg16(uc_engine* uc, int reg) {
    uint32_t v = 0;
    uc_reg_read(uc, reg, &v);
    return static_cast<uint16_t>(v);
}

void on_code(uc_engine* uc, uint64_t address, uint32_t, void* user) {
    auto* st = static_cast<machine_state*>(user);
    if (address < st->entry_begin || address >= st->entry_end || st->model == cpu_model::i386) return;
    uint8_t op[2];
    uc_mem_read(uc, address - 1, op, 2);
    if (op[0] != 0x9C || op[1] != 0x58) return;   // POP AX right after PUSHF
    const uint64_t top = uint64_t{reg16(uc, UC_X86_REG_SS)} * 16 + reg16(uc, UC_X86_REG_SP);
    uint16_t flags;
    uc_mem_read(uc, top, &flags, 2);
    flags = st->model == cpu_model::i8086 ? static_cast<uint16_t>(flags | 0xF000)
                                          : static_cast<uint16_t>(flags & 0x0FFF);
    uc_mem_write(uc, top, &flags, 2);
}

// INT 21h: 09h prints, 4Ah is granted; anything else fails with carry.
void on_interrupt(uc_engine* uc, uint32_t number, void* user) {
    auto* st = static_cast<machine_state*>(user);
    uint32_t eflags = 0;
    uc_reg_read(uc, UC_X86_REG_EFLAGS, &eflags);
    eflags |= 1;
    const uint16_t ax = reg16(uc, UC_X86_REG_AX);
    if (number == 0x21 && (ax >> 8) == 0x09) {
        const uint64_t base = uint64_t{reg16(uc, UC_X86_REG_DS)} * 16;
        for (uint16_t off = reg16(uc, UC_X86_REG_DX);; ++off) {
            char c;
            uc_mem_read(uc, base + off, &c, 1);
            if (c == '$' || st->run->console.size() > 400) break;
            st->run->console += c;
        }
        eflags &= ~1u;
    } else if (number == 0x21 && (ax >> 8) == 0x4A) {
        st->run->resize.push_back(reg16(uc, UC_X86_REG_BX));
        if (reg16(uc, UC_X86_REG_ES) != load_seg) st->run->resize_es_ok = false;
        eflags &= ~1u;
    }
    uc_reg_write(uc, UC_X86_REG_EFLAGS, &eflags);
}

entry_run run_entry(cpu_model model, uint16_t magic) {
    entry_run run;
    const std::vector<uint8_t>& file = host::genuine_image();
    const host::mz_info info = host::parse_mz(file);

    uc_engine* uc = nullptr;
    EXPECT_EQ(uc_open(UC_ARCH_X86, UC_MODE_16, &uc), UC_ERR_OK);
    uc_mem_map(uc, 0, 1u << 20, UC_PROT_ALL);
    std::vector<uint8_t> module(file.begin() + info.header_paragraphs * 16,
                                file.begin() + info.header_paragraphs * 16 + info.module_bytes);
    for (const auto& [off, seg] : info.relocations) {
        const uint32_t at = seg * 16u + off;
        const auto v = static_cast<uint16_t>((module[at] | module[at + 1] << 8) + load_seg);
        module[at] = static_cast<uint8_t>(v);
        module[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    uc_mem_write(uc, load_seg * 16u, module.data(), module.size());
    const uint8_t hlt = 0xF4;
    uc_mem_write(uc, return_seg * 16u, &hlt, 1);
    const uint16_t block[5] = {0xEEEE, 0xEEEE, 0xEEEE, magic, 0x7777};
    uc_mem_write(uc, host_seg * 16u + block_off, block, sizeof block);
    // Far call: block segment, block offset, return CS, return IP.
    const uint16_t frame[4] = {0, return_seg, block_off, host_seg};
    const uint16_t sp = stack_top - sizeof frame;
    uc_mem_write(uc, stack_seg * 16u + sp, frame, sizeof frame);

    auto set = [&](int reg, uint32_t v) { uc_reg_write(uc, reg, &v); };
    set(UC_X86_REG_SS, stack_seg);
    set(UC_X86_REG_ESP, 0x5A5A0000u | sp);   // a 386 host's upper half must survive too
    set(UC_X86_REG_DS, host_seg);
    set(UC_X86_REG_ES, host_seg);
    set(UC_X86_REG_EBP, 0x12340BEE);
    set(UC_X86_REG_ESI, 0x567851AB);
    set(UC_X86_REG_EDI, 0x9ABCD1CE);
    set(UC_X86_REG_CS, load_seg);
    set(UC_X86_REG_EIP, 0);

    const uint16_t entry = static_cast<uint16_t>((module[1] | module[2] << 8) + 3);
    machine_state st{model, load_seg * 16u + entry, load_seg * 16u + entry + 256, &run};
    uc_hook code_hook, intr_hook;
    uc_hook_add(uc, &code_hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_code), &st, 1, 0);
    uc_hook_add(uc, &intr_hook, UC_HOOK_INTR, reinterpret_cast<void*>(on_interrupt), &st, 1, 0);
    run.err = uc_emu_start(uc, load_seg * 16u, return_seg * 16u, 0, 200000);

    uint32_t esp = 0, ebp = 0, esi = 0, edi = 0;
    uc_reg_read(uc, UC_X86_REG_ESP, &esp);
    uc_reg_read(uc, UC_X86_REG_EBP, &ebp);
    uc_reg_read(uc, UC_X86_REG_ESI, &esi);
    uc_reg_read(uc, UC_X86_REG_EDI, &edi);
    run.ax = reg16(uc, UC_X86_REG_AX);
    // Full 32-bit registers: the low halves must be the host's, the upper halves too.
    run.sp = esp >> 16 == 0x5A5A ? static_cast<uint16_t>(esp) : 0xDEAD;
    run.bp = ebp >> 16 == 0x1234 ? static_cast<uint16_t>(ebp) : 0xDEAD;
    run.si = esi >> 16 == 0x5678 ? static_cast<uint16_t>(esi) : 0xDEAD;
    run.di = edi >> 16 == 0x9ABC ? static_cast<uint16_t>(edi) : 0xDEAD;
    run.ds = reg16(uc, UC_X86_REG_DS);
    uc_mem_read(uc, host_seg * 16u + block_off, run.block, sizeof run.block);
    uc_close(uc);
    return run;
}

TEST(genuine_entry, older_processors_get_the_notice_and_an_untouched_block) {
    const uint16_t resident = host::genuine_image_layout().resident_paragraphs;
    const std::string banner(L::banner_text, L::banner_bytes - 1);
    const std::string notice(L::cpu_notice, L::text_len(L::cpu_notice) - 1);
    struct case_t {
        const char* name;
        cpu_model model;
        uint16_t magic;
        bool handshake;
        std::string console;
    } cases[] = {
        {"8086", cpu_model::i8086, 0xA55B, false, notice},
        {"286", cpu_model::i286, 0xA55A, false, notice},
        {"386 quiet", cpu_model::i386, 0xA55A, true, ""},
        {"386 loud", cpu_model::i386, 0xA55B, true, banner},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        const entry_run r = run_entry(c.model, c.magic);
        ASSERT_EQ(r.err, UC_ERR_OK) << uc_strerror(r.err);
        EXPECT_EQ(r.console, c.console);
        // Back at the host with its 4 argument bytes removed and its registers kept.
        EXPECT_EQ(r.sp, stack_top);
        EXPECT_EQ(r.bp, 0x0BEE);
        EXPECT_EQ(r.si, 0x51AB);
        EXPECT_EQ(r.di, 0xD1CE);
        EXPECT_EQ(r.ds, host_seg);
        if (c.handshake) {
            EXPECT_EQ(r.ax, resident);
            const uint16_t filled[5] = {13, L::table_offset, load_seg, c.magic, 16};
            EXPECT_EQ(std::vector<uint16_t>(r.block, r.block + 5), std::vector<uint16_t>(filled, filled + 5));
            EXPECT_EQ(r.resize, c.magic == 0xA55A ? std::vector<uint16_t>{} : std::vector<uint16_t>{resident});
            EXPECT_TRUE(r.resize_es_ok);
        } else {
            EXPECT_EQ(r.ax, 0);
            const uint16_t untouched[5] = {0xEEEE, 0xEEEE, 0xEEEE, c.magic, 0x7777};
            EXPECT_EQ(std::vector<uint16_t>(r.block, r.block + 5),
                      std::vector<uint16_t>(untouched, untouched + 5));
            EXPECT_TRUE(r.resize.empty());
        }
    }
}

} // namespace
} // namespace vuv::test
