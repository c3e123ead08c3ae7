/*
 * Plays the DOS host to a driver: loads its image into the emulated machine and reaches it by far
 * calls with arguments on the stack. The constructor sets up memory and registers; handshake()
 * then fetches the dispatch table's address, and call_raw() refuses a slot until that is done.
 * call() is the checked route: check_args() tests the arguments, buffers are placed in the host's
 * data segment, call_raw() makes the call, and outputs are read back from those buffers. Calls
 * share the machine's registers, the mark buffer_next_ and the pending ranges kept for the
 * observer.
 */
#include "host/session.h"

#include <cstdio>

#include "host/driver_image.h"
#include "host/host_format.h"
#include "host/genuine_image.h"

namespace vuv::host {

namespace {

// The host's segment layout: PSP and stack in the first 4 KB of its block,
// then one 64 KB segment for the parameter block and its buffers.
constexpr uint16_t data_segment_delta = 0x100;
constexpr uint16_t param_block_off = 0x0000;
// The parameter block takes bytes 0 to 9, so buffers begin at the next 16-byte boundary.
constexpr uint16_t buffers_start = 0x0010;
// Where the host's far call "returns to": a recognisable spot in its own code.
constexpr uint16_t return_ip = 0x0100;

// "argument x1 of drv_line"
std::string argument_of(const param_desc& p, const slot_signature& sig) {
    return std::string("argument ") + p.name + " of " + sig.name;
}

} // namespace

// Throws at the first mismatch and touches neither memory nor registers, so a refused call leaves
// the machine as it was. call() then indexes args and narrows numbers without testing again.
void check_args(const slot_signature& sig, const std::vector<arg>& args) {
    using kind = host_error::kind;
    if (args.size() != input_count(sig)) throw host_error(wrong_count(sig, args.size()), kind::argument_count);
    size_t next = 0;
    for (const param_desc& p : sig.params) {
        // Output parameters take no argument, as call() makes their buffers itself; `next` counts
        // only what the caller gave.
        if (!caller_supplies(p.kind)) continue;
        const arg& a = args[next++];
        const bool number = a.type() == arg::kind::word;
        if (p.kind == param_kind::word) {
            if (!number) throw host_error(argument_of(p, sig) + " is a number, not a buffer", kind::argument_type, p.name);
            // Signed and unsigned readings of a word both pass: -1 and 65535 each reach the driver
            // as 0xFFFF, while 65536 is refused.
            if (a.number() < -32768 || a.number() > 65535) {
                throw host_error(outside_word(argument_of(p, sig), a.number()), kind::argument_range, p.name);
            }
            continue;
        }
        if (number) {
            throw host_error(argument_of(p, sig) + " is a buffer (text, bytes or words), not a number",
                             kind::argument_type, p.name);
        }
        const bool text = a.type() == arg::kind::text;
        if (p.kind == param_kind::lstr_ptr && text && a.data().size() > 255) {
            throw host_error(argument_of(p, sig) + ": a length-prefixed string holds at most 255 characters, not " +
                                 std::to_string(a.data().size()),
                             kind::argument_range, p.name);
        }
        // What the host places: the bytes, and the length byte or the NUL text gets.
        size_t placed = a.data().size();
        // Must agree with what call() places: "abc" takes 4 bytes, and an empty string 2, its
        // length byte and the 0 after it.
        if (text && p.kind == param_kind::lstr_ptr) placed += a.data().empty() ? 2 : 1;
        if (text && p.kind == param_kind::cstr_ptr) placed += 1;
        if (placed > max_buffer_bytes) {
            throw host_error(argument_of(p, sig) + ": " + std::to_string(a.data().size()) + " bytes, more than the " +
                                 std::to_string(max_buffer_bytes) + " the host's buffer holds",
                             kind::argument_range, p.name);
        }
    }
}

// The emulated x86 runs the genuine real-mode image; the native CPU runs
// the image whose gates lead into this build.
session::session(pc::machine& m)
    : session(m, m.cpu.kind() == pc::cpu_kind::x86 ? genuine_image() : driver_image()) {}

// The host's block is claimed before the image is loaded, and the registers come last because the
// segment registers are all derived from host_seg_.
session::session(pc::machine& m, const std::vector<uint8_t>& file) : m_(m) {
    host_seg_ = m_.dos.start_program(host_paragraphs);
    image_ = load_image(m_, file);
    if (pc::x86_cpu* x86 = m_.x86()) {
        // Code ran at these addresses before only if an image was loaded
        // and freed there; and nothing but the driver's block is code.
        x86->invalidate_code();
        const uint32_t begin = pc::memory::linear(image_.segment, 0);
        x86->set_code_range(begin, begin + uint32_t{image_.paragraphs} * 16);
    }
    pc::cpu_state& r = m_.cpu.regs;
    r.ss = host_seg_;
    r.sp = stack_top;
    r.ds = r.es = static_cast<uint16_t>(host_seg_ + data_segment_delta);
    r.cs = host_seg_;
    r.ip = return_ip;
    // Values a host would care to find again after each call.
    r.bp = 0x0BEE;
    r.si = 0x51AB;
    r.di = 0xD1CE;
    buffer_next_ = buffers_start;
}

// Clears the ten-byte block, sets the host's words at 6 and 8, and far-calls the entry with the
// block's address. The reply comes back in the same block, where word 8 serves both ways.
handshake_result session::handshake(uint16_t magic, uint16_t word8) {
    const auto ds = static_cast<uint16_t>(host_seg_ + data_segment_delta);
    for (uint16_t i = 0; i < 10; i += 2) m_.mem.write16(ds, param_block_off + i, 0);
    m_.mem.write16(ds, param_block_off + 6, magic);
    m_.mem.write16(ds, param_block_off + 8, word8);

    const uint16_t sp_before = m_.cpu.regs.sp;
    // The stack grows down, so pushing the offset last leaves it at the lower address, as x86 code
    // expects of a far pointer.
    m_.cpu.push16(ds);                // segment first
    m_.cpu.push16(param_block_off);   // then offset
    // The driver writes the block's words, all but the host's magic.
    const uint32_t block = pc::memory::linear(ds, param_block_off);
    // 0xFFFF stands for the handshake, which has no slot number. Output ranges come first, then
    // inputs, each with an exclusive end.
    if (observer_ != nullptr) observer_->before_call(0xFFFF, {{block, block + 6}, {block + 8, block + 10}}, {{block, block + 10}});
    try {
        m_.cpu.far_call(image_.segment, image_.info.entry_ip);
    } catch (const pc::cpu_fault& e) {
        m_.cpu.regs.sp = sp_before;   // the host takes its stack back
        if (observer_ != nullptr) observer_->after_call(0xFFFF);
        throw pc::cpu_fault(std::string("driver_entry: the driver faulted: ") + e.what());
    } catch (...) {
        m_.cpu.regs.sp = sp_before;
        if (observer_ != nullptr) observer_->after_call(0xFFFF);
        throw;
    }
    if (observer_ != nullptr) observer_->after_call(0xFFFF);

    handshake_result h;
    h.ax = m_.cpu.regs.ax;
    h.code = m_.mem.read16(ds, param_block_off);
    h.table_off = m_.mem.read16(ds, param_block_off + 2);
    h.table_seg = m_.mem.read16(ds, param_block_off + 4);
    h.word8 = m_.mem.read16(ds, param_block_off + 8);
    // call_raw() looks up its entry through this address on each call; a further handshake
    // replaces it.
    table_seg_ = h.table_seg;
    table_off_ = h.table_off;
    return h;
}

// Hands out space upwards; the mark moves back only in reset_buffers() or when call() ends. The
// bytes are zeroed, so an output the driver leaves unwritten reads as 0, not as old data.
far_addr session::alloc_buffer(uint16_t size) {
    const auto ds = static_cast<uint16_t>(host_seg_ + data_segment_delta);
    const uint32_t end = uint32_t{buffer_next_} + size;
    // The limit leaves room for the rounding below: an end of 0xFFF0 stays put, but 0xFFF1 would
    // round to 0x10000 and wrap the 16-bit mark to 0.
    if (end > 0xFFF0) throw host_error("host buffers exhausted (" + std::to_string(size) + " bytes asked)");
    far_addr p{buffer_next_, ds};
    // Five bytes at 0x0010 end at 0x0015, and the next buffer starts at 0x0020.
    buffer_next_ = static_cast<uint16_t>((end + 15) & ~15u);
    for (uint16_t i = 0; i < size; ++i) m_.mem.write8(p.seg, static_cast<uint16_t>(p.off + i), 0);
    return p;
}

far_addr session::put_buffer(const std::vector<uint8_t>& bytes) {
    if (bytes.size() > max_buffer_bytes) throw host_error("buffer too large");
    far_addr p = alloc_buffer(static_cast<uint16_t>(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i) {
        m_.mem.write8(p.seg, static_cast<uint16_t>(p.off + i), bytes[i]);
    }
    return p;
}

void session::reset_buffers() { buffer_next_ = buffers_start; }

// The offset is cut to 16 bits, so a read past 0xFFFF goes on at the start of the same segment.
std::vector<uint8_t> session::read_bytes(far_addr p, uint16_t n) {
    std::vector<uint8_t> out(n);
    for (uint16_t i = 0; i < n; ++i) out[i] = m_.mem.read8(p.seg, static_cast<uint16_t>(p.off + i));
    return out;
}

uint16_t session::read_word(far_addr p) { return m_.mem.read16(p.seg, p.off); }

// DOS function 48h: with carry clear AX is the new block's segment, with carry set it is the error
// code.
dos_reply session::dos_alloc(uint16_t paragraphs) {
    pc::int_regs r;
    r.ax = 0x4800;
    r.bx = paragraphs;
    m_.dos.int21(r);
    // BX holds the largest free block only when memory ran short (8).
    if (r.carry) return {false, r.ax, r.ax == 8 ? r.bx : uint16_t{0}};
    return {true, r.ax, 0};
}

dos_reply session::dos_free(uint16_t segment) {
    pc::int_regs r;
    r.ax = 0x4900;
    r.es = segment;
    m_.dos.int21(r);
    return {!r.carry, r.carry ? r.ax : uint16_t{0}, 0};
}

// Asks for 0xFFFF paragraphs, nearly 1 MB and more than DOS can have free, so the request fails,
// allocates nothing, and BX returns the largest free block.
uint16_t session::dos_largest() {
    pc::int_regs r;
    r.ax = 0x4800;
    r.bx = 0xFFFF;
    m_.dos.int21(r);
    return r.bx;
}

call_result session::call(const std::string& name, const std::vector<arg>& args) {
    const slot_signature* sig = find_slot_signature(name);
    if (sig == nullptr) throw host_error(unknown_slot(name));
    return call(sig->number, args);
}

call_result session::call(unsigned slot, const std::vector<arg>& args) {
    const slot_signature* sig = find_slot_signature(slot);
    if (sig == nullptr) throw host_error("no slot " + std::to_string(slot) + " (slots are 0 to " + std::to_string(slot_count() - 1) + ")");
    check_args(*sig, args);

    struct output { const param_desc* p; far_addr at; };
    std::vector<output> outputs;
    std::vector<host_range> inputs;
    // Kept from call to call: a drawing call then allocates nothing here.
    std::vector<uint16_t>& words = call_words_;
    words.clear();
    // Whatever becomes of the call, its buffers are the host's to reuse
    // afterwards: a call that fails half-way must not leave them taken.
    struct buffer_mark {
        uint16_t& next;
        const uint16_t at;
        ~buffer_mark() { next = at; }
    } mark{buffer_next_, buffer_next_};
    size_t next = 0;
    // Arguments become stack words in parameter order: one for a number, two for a pointer. The
    // number case uses `continue` to pass over the pointer pushes after the switch.
    for (const param_desc& p : sig->params) {
        far_addr ptr;
        switch (p.kind) {
        case param_kind::word: {
            words.push_back(static_cast<uint16_t>(args[next++].number()));
            continue;
        }
        case param_kind::lstr_ptr:
        case param_kind::cstr_ptr:
        case param_kind::data_ptr: {
            const arg& a = args[next++];
            std::vector<uint8_t> bytes = a.data();
            if (a.type() == arg::kind::text) {
                if (p.kind == param_kind::lstr_ptr) {
                    // check_args() has held the text to 255 bytes, so its length fits one byte:
                    // "AB" is placed as 02 41 42.
                    bytes.insert(bytes.begin(), static_cast<uint8_t>(bytes.size()));
                    // The driver looks at the byte after an empty string's
                    // length (0xFF there is the symbol-set escape): it is
                    // placed as 0, so text is never the escape, whatever an
                    // earlier call left there. bytes(00 FF) is the escape.
                    if (bytes.size() == 1) bytes.push_back(0);
                } else if (p.kind == param_kind::cstr_ptr) {
                    bytes.push_back(0);
                }
            }
            ptr = put_buffer(bytes);
            {
                const uint32_t begin = pc::memory::linear(ptr.seg, ptr.off);
                inputs.emplace_back(begin, begin + static_cast<uint32_t>(bytes.size()));
            }
            break;
        }
        case param_kind::out_word: ptr = alloc_buffer(2); outputs.push_back({&p, ptr}); break;
        case param_kind::out_byte: ptr = alloc_buffer(1); outputs.push_back({&p, ptr}); break;
        case param_kind::out_band: ptr = alloc_buffer(6); outputs.push_back({&p, ptr}); break;
        }
        words.push_back(ptr.seg);
        words.push_back(ptr.off);
    }
    pending_outputs_.clear();
    for (const output& o : outputs) {
        const uint32_t size = o.p->kind == param_kind::out_byte ? 1 : o.p->kind == param_kind::out_word ? 2 : 6;
        const uint32_t begin = pc::memory::linear(o.at.seg, o.at.off);
        pending_outputs_.emplace_back(begin, begin + size);
    }
    // Left in members because call_raw() takes only the slot and its words; it picks the ranges up
    // for the observer.
    pending_inputs_ = std::move(inputs);
    call_result r = call_raw(slot, words);

    // Outputs in a reading order: status before the buffer segment.
    std::vector<output> ordered;
    // Two passes bring byte outputs to the front while each group keeps its parameter order.
    for (const output& o : outputs) if (o.p->kind == param_kind::out_byte) ordered.push_back(o);
    for (const output& o : outputs) if (o.p->kind != param_kind::out_byte) ordered.push_back(o);
    for (const output& o : ordered) {
        switch (o.p->kind) {
        case param_kind::out_byte: r.outputs.emplace_back(o.p->name, m_.mem.read8(o.at.seg, o.at.off)); break;
        case param_kind::out_word: r.outputs.emplace_back(o.p->name, read_word(o.at)); break;
        case param_kind::out_band:
            r.outputs.emplace_back("offset", read_word(o.at));
            r.outputs.emplace_back("segment", read_word({static_cast<uint16_t>(o.at.off + 2), o.at.seg}));
            r.outputs.emplace_back("pitch", read_word({static_cast<uint16_t>(o.at.off + 4), o.at.seg}));
            break;
        default: break;
        }
    }
    switch (sig->result) {
    case result_kind::al_byte: r.outputs.emplace_back("color", static_cast<uint8_t>(r.ax)); break;
    case result_kind::ax_word: r.outputs.emplace_back("divisor", r.ax); break;
    // This output carries AX alone; DX stays available in r.dx.
    case result_kind::dx_ax_ptr: r.outputs.emplace_back("ptr", r.ax); break;
    case result_kind::none: break;
    }
    return r;
}

// Takes the words as given, without checking them against the slot's signature. SP is put back on
// each failure after the pushes, so the stack is level for the next call.
call_result session::call_raw(unsigned slot, const std::vector<uint16_t>& words) {
    if (!handshake_done()) throw host_error("no dispatch table yet: the handshake has not been made");
    if (slot >= slot_count()) throw host_error("no slot " + std::to_string(slot));
    // Entries are 2-byte offsets within the table's own segment: slot 5 is read at table_off_ + 10
    // and called in table_seg_.
    const uint16_t entry = m_.mem.read16(table_seg_, static_cast<uint16_t>(table_off_ + 2 * slot));
    const uint16_t sp_before = m_.cpu.regs.sp;
    for (uint16_t w : words) m_.cpu.push16(w);
    std::vector<host_range> outputs, inputs;
    // The swap empties the members, so these ranges are reported for this call and not again for a
    // later one.
    outputs.swap(pending_outputs_);
    inputs.swap(pending_inputs_);
    if (observer_ != nullptr) observer_->before_call(slot, outputs, inputs);
    try {
        m_.cpu.far_call(table_seg_, entry);
    } catch (const pc::cpu_fault& e) {
        m_.cpu.regs.sp = sp_before;
        if (observer_ != nullptr) observer_->after_call(slot);
        const slot_signature* sig = find_slot_signature(slot);
        throw pc::cpu_fault(std::string(sig != nullptr ? sig->name : "slot " + std::to_string(slot)) +
                            ": the driver faulted: " + e.what());
    } catch (...) {
        m_.cpu.regs.sp = sp_before;   // the host takes its stack back
        if (observer_ != nullptr) observer_->after_call(slot);
        throw;
    }
    if (observer_ != nullptr) observer_->after_call(slot);
    call_result r;
    const slot_signature* sig = find_slot_signature(slot);
    r.slot = sig != nullptr ? sig->name : std::to_string(slot);
    r.ax = m_.cpu.regs.ax;
    r.dx = m_.cpu.regs.dx;
    // The driver removes its own arguments, so SP must be back where it stood before the pushes.
    // After three words, 6 bytes should be gone; removing only 4 leaves SP 2 too low. SP is
    // corrected before the throw, so the mismatch does not carry into the next call.
    if (m_.cpu.regs.sp != sp_before) {
        const int removed = m_.cpu.last_bytes_removed();
        m_.cpu.regs.sp = sp_before;
        throw pc::call_error("slot " + std::to_string(slot) + " removed " + std::to_string(removed) +
                             " argument bytes; the host pushed " + std::to_string(2 * words.size()));
    }
    return r;
}

} // namespace vuv::host
