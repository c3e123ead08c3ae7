// The CPU that carries far calls into a loaded image. By itself it
// interprets only what the native build puts behind the dispatch table:
// near/short jumps, gates that name a native routine, and RETF / RETF n.
// With an engine attached (the emulated x86) it runs real 16-bit code
// instead. Either way everything a host relies on is real: the stack in
// simulated memory, the return address, the bytes removed, the registers
// preserved.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

#include "memory.h"

namespace pc {

struct cpu_state {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, sp = 0;
    uint16_t ds = 0, es = 0, ss = 0, cs = 0, ip = 0, flags = 0x0002;
};

class call_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The code of the call itself went wrong on the emulated CPU (an invalid
// opcode, an access to no memory, a runaway loop, a jump out of the
// driver), as opposed to a call that returned but broke the convention.
class cpu_fault : public call_error {
public:
    using call_error::call_error;
};

class cpu;

// Which CPU a machine carries: the gate interpreter for the native build,
// or the emulated x86 for the genuine real-mode image.
enum class cpu_kind { native, x86 };

// Runs the code of a far call whose return address is already pushed,
// until control reaches that return address (regs then hold the state
// there, with CS:IP the return address) or throws call_error.
class cpu_engine {
public:
    virtual ~cpu_engine() = default;
    virtual void run(cpu& c, uint16_t ret_cs, uint16_t ret_ip) = 0;
    // Instructions the last run executed.
    virtual uint64_t last_instructions() const = 0;
};

// Gate: 0F 0B 'V' 'G' id_lo id_hi, followed by the routine's return
// (CB, or CA n_lo n_hi). The handler runs the routine named by id.
class gate_handler {
public:
    virtual ~gate_handler() = default;
    virtual void run_gate(uint16_t id, cpu& c) = 0;
};

class cpu {
public:
    static constexpr uint8_t gate_bytes[4] = {0x0F, 0x0B, 'V', 'G'};
    static constexpr unsigned gate_length = 6;

    explicit cpu(memory& mem) : mem_(mem) {}

    cpu_state regs;
    memory& mem() { return mem_; }

    void set_gate_handler(gate_handler* h) { handler_ = h; }
    void set_engine(cpu_engine* e) { engine_ = e; }
    cpu_kind kind() const { return engine_ != nullptr ? cpu_kind::x86 : cpu_kind::native; }

    void push16(uint16_t v);
    uint16_t pop16();
    // Word at SS:SP + byte_offset.
    uint16_t stack_word(uint16_t byte_offset);

    // Far call to seg:off with whatever the caller has pushed: pushes the
    // return address, runs until the routine returns, and checks that BP,
    // SI, DI, DS and SS came back unchanged and that control returned to
    // the return address. Throws call_error otherwise.
    void far_call(uint16_t seg, uint16_t off);

    // The bytes the last call removed beyond its return address.
    uint16_t last_bytes_removed() const { return last_removed_; }
    // Instructions the last call executed (on the gate interpreter: the
    // jumps, gates and the return it stepped through).
    uint64_t last_instructions() const { return last_instructions_; }

private:
    void interpret(uint16_t seg, uint16_t off);

    memory& mem_;
    gate_handler* handler_ = nullptr;
    cpu_engine* engine_ = nullptr;
    uint64_t last_instructions_ = 0;
    uint16_t last_removed_ = 0;
};

} // namespace pc
