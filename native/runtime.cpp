#include "native/runtime.h"

#include <algorithm>
#include <limits>
#include <string>

#include "driver/frame/dispatch.h"
#include "driver/frame/image_layout.h"

namespace vuv::native {

namespace layout = frame::image_layout;

door_context the_door;

// ---- write guard --------------------------------------------------------------

namespace {
constexpr uint32_t bit_words = pc::memory::size / 64;
constexpr std::pair<uint32_t, uint32_t> window_range{pc::memory::window_base,
                                                     pc::memory::window_base + pc::memory::window_size};

std::pair<uint32_t, uint32_t> clamp(std::pair<uint32_t, uint32_t> r) {
    r.second = std::min(r.second, pc::memory::size);
    r.first = std::min(r.first, r.second);
    return r;
}

void set_bits(std::vector<uint64_t>& bits, std::pair<uint32_t, uint32_t> r, bool on) {
    for (uint32_t i = r.first; i < r.second;) {
        const uint32_t w = i >> 6, b = i & 63;
        const uint32_t n = std::min<uint32_t>(64 - b, r.second - i);
        const uint64_t mask = (n == 64 ? ~uint64_t{0} : ((uint64_t{1} << n) - 1)) << b;
        bits[w] = on ? (bits[w] | mask) : (bits[w] & ~mask);
        i += n;
    }
}

std::pair<uint32_t, uint32_t> block_range(uint16_t seg, uint16_t paragraphs) {
    const uint32_t begin = uint32_t{seg} << 4;
    return clamp({begin, begin + (uint32_t{paragraphs} << 4)});
}
} // namespace

write_guard::write_guard() : write_bits_(bit_words, 0), read_bits_(bit_words, 0) { mark(window_range, true); }

void write_guard::mark(range r, bool write) {
    r = clamp(r);
    if (write) set_bits(write_bits_, r, true);
    set_bits(read_bits_, r, true);
}

void write_guard::refresh(range r) {
    r = clamp(r);
    set_bits(write_bits_, r, false);
    set_bits(read_bits_, r, false);
    auto overlap = [&](range o, bool write) {
        o = clamp(o);
        const range both{std::max(o.first, r.first), std::min(o.second, r.second)};
        if (both.first < both.second) mark(both, write);
    };
    overlap(window_range, true);
    overlap(static_, true);
    for (const auto& [seg, paras] : blocks_) overlap(block_range(seg, paras), true);
    for (const range& o : outputs_) overlap(o, true);
    for (const range& i : inputs_) overlap(i, false);
}

void write_guard::set_call_outputs(std::vector<range> ranges) {
    std::swap(outputs_, ranges);
    for (const range& old : ranges) refresh(old);
    for (const range& r : outputs_) mark(r, true);
}

void write_guard::set_call_inputs(std::vector<range> ranges) {
    std::swap(inputs_, ranges);
    for (const range& old : ranges) refresh(old);
    for (const range& r : inputs_) mark(r, false);
}

void write_guard::set_static_data(uint32_t begin, uint32_t end) {
    if (static_ == range{begin, end}) return;
    const range old = static_;
    static_ = {begin, end};
    refresh(old);
    mark(static_, true);
}

void write_guard::note_block(uint16_t seg, uint16_t paragraphs) {
    drop_block(seg);
    blocks_.emplace_back(seg, paragraphs);
    mark(block_range(seg, paragraphs), true);
}

void write_guard::drop_block(uint16_t seg) {
    for (size_t i = 0; i < blocks_.size(); ++i) {
        if (blocks_[i].first == seg) {
            const range old = block_range(seg, blocks_[i].second);
            blocks_.erase(blocks_.begin() + static_cast<long>(i));
            refresh(old);
            return;
        }
    }
}

// ---- runtime ------------------------------------------------------------------

namespace {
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
        c.regs.ax = frame::driver_entry(*d, block);
        return;
    }
    if (id >= frame::slot_count) {
        throw pc::call_error("gate " + std::to_string(id) + " names no routine");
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
    frame::call_slot(*d, id, args, r);
    c.regs.ax = r.ax;
    c.regs.dx = r.dx;
}

} // namespace vuv::native
