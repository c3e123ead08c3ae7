#include "native/runtime.h"

#include <string>

#include "driver/frame/dispatch.h"
#include "driver/frame/image_layout.h"

namespace vuv::native {

namespace layout = frame::image_layout;

door_context the_door;

namespace {
// Runs the driver's code of one gate. What stops it there (its bound of
// work, the door used wrongly) is a fault of the driver, as on the emulated
// 386: the host then names the slot and says the driver faulted.
template <class F>
void as_driver_code(F&& run) {
    try {
        run();
    } catch (const pc::cpu_fault&) {
        throw;
    } catch (const pc::call_error& e) {
        throw pc::cpu_fault(e.what());
    }
}

unsigned close_slot() {
    static const unsigned id = [] {
        for (unsigned k = 0; k < frame::slot_count; ++k)
            if (std::string(frame::slot_table[k].name) == "drv_close") return k;
        return frame::slot_count;
    }();
    return id;
}
} // namespace

runtime::runtime(pc::machine& m) : m_(m) { m_.cpu.set_gate_handler(this); }

runtime::~runtime() { m_.cpu.set_gate_handler(nullptr); }

runtime::instance* runtime::find_instance(uint16_t cs) {
    for (instance& i : instances_) {
        if (i.code_seg == cs) return &i;
    }
    return nullptr;
}

vuv::driver* runtime::instance_at(uint16_t cs) {
    instance* i = find_instance(cs);
    if (i == nullptr) return nullptr;
    // A block allocated at cs after the instance was made holds a fresh
    // load. A released block (0) keeps the instance: its bytes are still
    // there, as the static data of a real image would be.
    const uint32_t load = m_.dos.allocation_number(cs);
    if (load != 0 && load != i->load) return nullptr;
    return i->d.get();
}

void runtime::run_gate(uint16_t id, pc::cpu& c) {
    const uint16_t cs = c.regs.cs;
    const uint16_t ds = m_.mem.read16(cs, layout::description_ptr_offset + 2);

    vuv::driver* d = instance_at(cs);
    if (d == nullptr) {
        // A fresh load of the image: its static data starts as in the file.
        instance* i = find_instance(cs);
        if (i == nullptr) {
            instances_.push_back({cs, 0, nullptr});
            i = &instances_.back();
        }
        i->load = m_.dos.allocation_number(cs);
        i->d = std::make_unique<vuv::driver>();
        d = i->d.get();
    }
    d->code_seg = cs;
    d->data_seg = ds;
    const uint32_t data_begin = pc::memory::linear(ds, 0);
    guard_.set_static_data(data_begin, data_begin + layout::data_bytes);

    // Every slot switches to the driver's data and back; the door's context
    // is the call's for its length and the caller's again afterwards.
    struct data_switch {
        pc::cpu& c;
        uint16_t host_ds;
        door_context saved;
        door_stats& last;
        door_stats& total;
        data_switch(pc::cpu& cpu, uint16_t driver_ds, door_stats& l, door_stats& t)
            : c(cpu), host_ds(cpu.regs.ds), saved(current_door()), last(l), total(t) {
            c.regs.ds = driver_ds;
        }
        ~data_switch() {
            last.operations = current_door().operations();
            total.operations += last.operations;
            total.spin_iterations += last.spin_iterations;
            total.interrupts += last.interrupts;
            c.regs.ds = host_ds;
            current_door() = saved;
        }
    };
    last_ = {};
    data_switch sw(c, ds, last_, total_);
    door_context& door = current_door();
    door = door_context{&m_, &last_, budget_, guard_.enabled() ? &guard_ : nullptr,
                        id == layout::gate_id_entry ? -1 : static_cast<int>(id)};
    door.may_write_text = m_.board.graphics() || id == close_slot();

    if (id == layout::gate_id_entry) {
        // One far pointer: offset pushed last, so it lies just above the return address.
        const far_ptr block{c.stack_word(4), c.stack_word(6)};
        as_driver_code([&] { c.regs.ax = frame::driver_entry(*d, block); });
        return;
    }
    if (id >= frame::slot_count) {
        throw pc::cpu_fault("gate " + std::to_string(id) + " names no routine");
    }
    const frame::slot_desc& slot = frame::slot_table[id];
    uint16_t args[16] = {};
    for (unsigned i = 0; i < slot.words; ++i) {
        // The first argument was pushed first, so it lies deepest.
        args[i] = c.stack_word(static_cast<uint16_t>(4 + 2 * (slot.words - 1 - i)));
    }
    slot_result r;
    r.ax = c.regs.ax;
    r.dx = c.regs.dx;
    as_driver_code([&] { frame::call_slot(*d, id, args, r); });
    c.regs.ax = r.ax;
    c.regs.dx = r.dx;
}

} // namespace vuv::native
