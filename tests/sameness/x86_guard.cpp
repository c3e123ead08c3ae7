#include "tests/sameness/x86_guard.h"

namespace vuv::sameness {

x86_guard::x86_guard(pc::machine& m, host::session& s) : m_(m), s_(s) {
    guard.enable(true);
    pc::x86_cpu* x86 = m_.x86();
    x86->set_access_check([this](uint32_t lin, bool write, uint8_t value) {
        if (!in_call_) return;
        if (write ? guard.allowed(lin) : guard.readable(lin)) return;
        guard.findings.push_back({slot_, lin, value, !write});
    });
    // The blocks the driver takes and gives back, as DOS answers it.
    x86->set_interrupt_observer([this](uint8_t vector, const pc::int_regs& in, const pc::int_regs& out) {
        if (vector != 0x21) return;
        if (in.ah() == 0x48 && !out.carry) guard.note_block(out.ax, in.bx);
        if (in.ah() == 0x49) guard.drop_block(in.es);
    });
    s_.set_observer(this);
}

x86_guard::~x86_guard() {
    s_.set_observer(nullptr);
    if (pc::x86_cpu* x86 = m_.x86()) {
        x86->set_access_check({});
        x86->set_interrupt_observer({});
    }
}

void x86_guard::before_call(unsigned slot, const std::vector<host::host_range>& outputs,
                            const std::vector<host::host_range>& inputs) {
    slot_ = slot == 0xFFFF ? -1 : static_cast<int>(slot);
    const uint16_t seg = s_.image().segment;
    const uint32_t image = pc::memory::linear(seg, 0);
    const uint32_t image_end = image + uint32_t{s_.image().paragraphs} * 16;
    // The driver's data: from its data segment (description_ptr's segment)
    // to the end of its block, which holds the stack too.
    const uint16_t data_seg = m_.mem.read16(seg, 5);
    guard.set_static_data(pc::memory::linear(data_seg, 0), image_end);

    const pc::cpu_state& r = m_.cpu.regs;
    const uint32_t sp = pc::memory::linear(r.ss, r.sp);
    std::vector<host::host_range> out = outputs, in = inputs;
    // The return address and what the stub saves lie below the arguments;
    // the arguments themselves are read.
    out.emplace_back(sp - host_stack_room, sp);
    in.emplace_back(sp, sp + 64);
    // Code and constants: the whole image reads as the driver's own.
    in.emplace_back(image, image_end);
    guard.set_call_outputs(out);
    guard.set_call_inputs(in);
    in_call_ = true;
}

void x86_guard::after_call(unsigned) {
    in_call_ = false;
    guard.set_call_outputs({});
    guard.set_call_inputs({});
}

} // namespace vuv::sameness
