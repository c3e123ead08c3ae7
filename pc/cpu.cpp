#include "pc/cpu.h"

#include "vuv/values.h"

#include <cstdio>

namespace pc {

namespace {
// A routine that has not returned after this many interpreted instructions
// is stuck (a jump to itself, a cycle of jumps); the native build puts only
// a jump, a gate and a return behind each entry.
constexpr unsigned max_instructions = 100000;

std::string hex4(uint16_t v) { return vuv::hex(v, 4); }

std::string at(uint16_t cs, uint16_t ip) { return hex4(cs) + ":" + hex4(ip); }
}  // namespace

void cpu::push16(uint16_t v) {
    regs.sp = static_cast<uint16_t>(regs.sp - 2);
    mem_.write16(regs.ss, regs.sp, v);
}

uint16_t cpu::pop16() {
    uint16_t v = mem_.read16(regs.ss, regs.sp);
    regs.sp = static_cast<uint16_t>(regs.sp + 2);
    return v;
}

uint16_t cpu::stack_word(uint16_t byte_offset) {
    return mem_.read16(regs.ss, static_cast<uint16_t>(regs.sp + byte_offset));
}

// The return address pushed is whatever CS:IP hold at the call: the host
// sets them to the place it "calls from", and the routine must come back
// there. No instruction there is ever executed; reaching it ends the call.
void cpu::far_call(uint16_t seg, uint16_t off) {
    const cpu_state before = regs;
    const uint16_t ret_cs = regs.cs, ret_ip = regs.ip;
    push16(ret_cs);
    push16(ret_ip);
    regs.cs = seg;
    regs.ip = off;
    last_instructions_ = 0;
    try {
        if (engine_ != nullptr) {
            engine_->run(*this, ret_cs, ret_ip);
            last_instructions_ = engine_->last_instructions();
        } else {
            interpret(seg, off);
        }
    } catch (...) {
        // A call that never came back leaves the host where it called
        // from, with its own segments and stack: the next call must not
        // push a return address into the driver or run on its stack.
        regs = before;
        throw;
    }

    if (regs.cs != ret_cs || regs.ip != ret_ip)
        throw call_error("routine at " + at(seg, off) + " returned to " + at(regs.cs, regs.ip) +
                         ", expected " + at(ret_cs, ret_ip));
    struct { const char* name; uint16_t was, now; } kept[] = {
        {"BP", before.bp, regs.bp}, {"SI", before.si, regs.si}, {"DI", before.di, regs.di},
        {"DS", before.ds, regs.ds}, {"SS", before.ss, regs.ss},
    };
    for (const auto& k : kept)
        if (k.was != k.now)
            throw call_error("routine at " + at(seg, off) + " changed " + k.name + ": " + hex4(k.was) +
                             " before the call, " + hex4(k.now) + " after");
    last_removed_ = static_cast<uint16_t>(regs.sp - before.sp);
}

void cpu::interpret(uint16_t seg, uint16_t off) {
    auto byte_at = [&](uint16_t delta) {
        return mem_.read8(regs.cs, static_cast<uint16_t>(regs.ip + delta));
    };
    auto word_at = [&](uint16_t delta) {
        return static_cast<uint16_t>(byte_at(delta) | (byte_at(static_cast<uint16_t>(delta + 1)) << 8));
    };

    for (unsigned n = 0;; ++n, ++last_instructions_) {
        if (n >= max_instructions)
            throw cpu_fault("far call to " + at(seg, off) + " did not return after " +
                             std::to_string(max_instructions) + " instructions (last at " +
                             at(regs.cs, regs.ip) + ")");
        const uint8_t op = byte_at(0);
        if (op == 0xE9) {
            regs.ip = static_cast<uint16_t>(regs.ip + 3 + word_at(1));
        } else if (op == 0xEB) {
            regs.ip = static_cast<uint16_t>(regs.ip + 2 + static_cast<int8_t>(byte_at(1)));
        } else if (op == gate_bytes[0] && byte_at(1) == gate_bytes[1] && byte_at(2) == gate_bytes[2] &&
                   byte_at(3) == gate_bytes[3]) {
            const uint16_t id = word_at(4);
            if (!handler_)
                throw call_error("gate " + std::to_string(id) + " at " + at(regs.cs, regs.ip) +
                                 " reached with no gate handler installed");
            handler_->run_gate(id, *this);
            regs.ip = static_cast<uint16_t>(regs.ip + gate_length);
        } else if (op == 0xCB || op == 0xCA) {
            const uint16_t n_bytes = op == 0xCA ? word_at(1) : 0;
            const uint16_t ip = pop16();
            const uint16_t cs = pop16();
            regs.sp = static_cast<uint16_t>(regs.sp + n_bytes);
            regs.ip = ip;
            regs.cs = cs;
            ++last_instructions_;
            break;
        } else {
            throw cpu_fault("unknown opcode " + vuv::hex(op, 2) + " at " + at(regs.cs, regs.ip));
        }
    }
}

} // namespace pc
