#include "native/runtime.h"

#include <string>

#include "driver/frame/dispatch.h"
#include "driver/frame/image_layout.h"

namespace vuv::native {

namespace layout = frame::image_layout;

void write_guard::note_block(uint16_t seg, uint16_t paragraphs) {
    drop_block(seg);
    blocks_.emplace_back(seg, paragraphs);
}

void write_guard::drop_block(uint16_t seg) {
    for (size_t i = 0; i < blocks_.size(); ++i) {
        if (blocks_[i].first == seg) {
            blocks_.erase(blocks_.begin() + static_cast<long>(i));
            return;
        }
    }
}

bool write_guard::allowed(uint32_t lin) const {
    if (lin >= pc::memory::window_base && lin < pc::memory::window_base + pc::memory::window_size) return true;
    for (const auto& [seg, paras] : blocks_) {
        const uint32_t begin = uint32_t{seg} << 4;
        if (lin >= begin && lin < begin + (uint32_t{paras} << 4)) return true;
    }
    if (lin >= static_.first && lin < static_.second) return true;
    for (const auto& [b, e] : outputs_) {
        if (lin >= b && lin < e) return true;
    }
    return false;
}

bool write_guard::readable(uint32_t lin) const {
    if (allowed(lin)) return true;
    for (const auto& [b, e] : inputs_) {
        if (lin >= b && lin < e) return true;
    }
    return false;
}

door_context& current_door() {
    static door_context ctx;
    return ctx;
}

runtime::runtime(pc::machine& m) : m_(m) { m_.cpu.set_gate_handler(this); }

runtime::~runtime() { m_.cpu.set_gate_handler(nullptr); }

vuv::driver* runtime::instance_at(uint16_t cs) {
    // description_ptr's segment word is the data segment after the fix-up.
    const uint16_t ds = m_.mem.read16(cs, layout::description_ptr_offset + 2);
    const uint16_t cookie = m_.mem.read16(ds, layout::runtime_cookie_offset);
    if (cookie == 0 || cookie > drivers_.size()) return nullptr;
    vuv::driver* d = drivers_[cookie - 1].get();
    return d->code_seg == cs ? d : nullptr;
}

void runtime::run_gate(uint16_t id, pc::cpu& c) {
    const uint16_t cs = c.regs.cs;
    const uint16_t ds = m_.mem.read16(cs, layout::description_ptr_offset + 2);

    vuv::driver* d = instance_at(cs);
    if (d == nullptr) {
        // A fresh load of the image: its static data starts as in the file.
        drivers_.push_back(std::make_unique<vuv::driver>());
        d = drivers_.back().get();
        // The cookie is the runtime's own bookkeeping, not a write of the
        // driver's, so it bypasses the write observer.
        const uint32_t at = pc::memory::linear(ds, layout::runtime_cookie_offset);
        const auto cookie = static_cast<uint16_t>(drivers_.size());
        m_.mem.raw_write8(at, static_cast<uint8_t>(cookie));
        m_.mem.raw_write8(at + 1, static_cast<uint8_t>(cookie >> 8));
    }
    d->code_seg = cs;
    d->data_seg = ds;
    const uint32_t data_begin = pc::memory::linear(ds, 0);
    guard_.set_static_data(data_begin, data_begin + layout::data_bytes);

    // Every slot switches to the driver's data and back.
    struct data_switch {
        pc::cpu& c;
        uint16_t host_ds;
        door_context saved;
        data_switch(pc::cpu& cpu, uint16_t driver_ds) : c(cpu), host_ds(cpu.regs.ds), saved(current_door()) {
            c.regs.ds = driver_ds;
        }
        ~data_switch() {
            c.regs.ds = host_ds;
            current_door() = saved;
        }
    } sw(c, ds);

    last_ = {};
    current_door() = door_context{&m_, &last_, budget_, guard_.enabled() ? &guard_ : nullptr,
                                  id == layout::gate_id_entry ? -1 : static_cast<int>(id)};
    struct accumulate {
        door_stats& last; door_stats& total;
        ~accumulate() {
            total.operations += last.operations;
            total.spin_iterations += last.spin_iterations;
            total.interrupts += last.interrupts;
        }
    } acc{last_, total_};

    if (id == layout::gate_id_entry) {
        // One far pointer: offset pushed last, so it lies just above the return address.
        const far_ptr block{c.stack_word(4), c.stack_word(6)};
        c.regs.ax = frame::driver_entry(*d, block);
        return;
    }
    if (id >= frame::slot_count) {
        throw pc::call_error("gate " + std::to_string(id) + " names no routine");
    }
    const frame::slot_desc& slot = frame::slot_table[id];
    const frame::slot_handler handler = frame::find_slot(id);
    if (handler == nullptr) {
        throw pc::call_error(std::string(slot.name) + " is not built yet");
    }
    uint16_t args[16] = {};
    for (unsigned i = 0; i < slot.words; ++i) {
        // The first argument was pushed first, so it lies deepest.
        args[i] = c.stack_word(static_cast<uint16_t>(4 + 2 * (slot.words - 1 - i)));
    }
    slot_result r;
    r.ax = c.regs.ax;
    r.dx = c.regs.dx;
    handler(*d, args, r);
    c.regs.ax = r.ax;
    c.regs.dx = r.dx;
}

} // namespace vuv::native
