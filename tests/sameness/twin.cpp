/*
 * Builds two rigs from one configuration, one native and one on the emulated x86, feeds both the
 * same handshake and script lines, and names the first place where they part; an empty string
 * means agreement. A step is carried out on both sides before compare looks at either. It then
 * goes from script output and stack pointer to drawing state, board and memory, and stops at the
 * first difference. The port and DOS traces are emptied once they agree, so entry numbers in a
 * message count from there. After a difference the later parts stay unread, and run_script goes no
 * further.
 */
#include "tests/sameness/twin.h"

#include <cstdio>
#include <cstring>

#include "host/host_options.h"

namespace vuv::sameness {

namespace {

// digits is a minimum width, not a limit: hex(5) gives "05", while hex(0x1234) still gives "1234".
// A 32-bit value needs at most 8 digits, so the buffer holds as long as callers ask for fewer than
// 16.
std::string hex(uint32_t v, int digits = 2) {
    char b[16];
    std::snprintf(b, sizeof b, "%0*X", digits, v);
    return b;
}

std::string port_event_text(const pc::port_event& e) {
    // Indexed by the event's kind, so the order here must follow the order of the kind values.
    static const char* const kinds[] = {"in8", "in16", "out8", "out16"};
    return std::string(kinds[e.kind]) + " " + hex(e.port, 3) + "=" + hex(e.value, 4);
}

// Both values must have the same type, with == and <<. Byte-sized values are widened to unsigned
// by the callers, because a stream would print a uint8_t as a character.
template <typename T>
std::string differ(const std::string& what, const T& a, const T& b) {
    if (a == b) return "";
    std::ostringstream s;
    s << what << ": native " << a << ", x86 " << b;
    return s.str();
}

} // namespace

pc::machine_config example_config(const std::string& text) {
    // Read as `vuv run` reads it, so an option means the same here.
    host::machine_options o;
    // Without a newline, find gives npos and the whole text is taken as the first line.
    host::apply_script_options(text.substr(0, text.find('\n')), o);
    // build sets the CPU kind for each side itself, so another choice made by the example would be
    // silently lost.
    if (o.config.cpu != pc::cpu_kind::native)
        throw std::runtime_error("an example that names a CPU: the comparison runs both");
    return o.config;
}

std::string describe(const host::script_line& line) {
    std::string s = line.keyword;
    for (const std::string& w : line.words) s += " " + w;
    for (const host::arg& a : line.args) {
        // Words are shown signed, so 65535 reads as -1; a buffer shows only its size.
        if (a.type() == host::arg::kind::word) s += " " + std::to_string(static_cast<int16_t>(a.word()));
        else s += " <" + std::to_string(a.data().size()) + " bytes>";
    }
    return s;
}

void twin::build(side& sd, pc::cpu_kind kind, const std::vector<uint8_t>& image, const twin_options& opt) {
    host::rig_options ro;
    ro.config = opt.config;
    // Overrides whatever CPU the shared configuration holds; apart from the image and the guard,
    // this is where the two rigs differ.
    ro.config.cpu = kind;
    ro.image = image;
    ro.handshake = false;   // each test makes it, and compares what follows
    ro.strict = opt.guarded;
    // Only the native side uses the rig's own guard. The x86 side gets an x86_guard below, which
    // needs the machine and session pointers set first.
    ro.guard = opt.guarded && kind == pc::cpu_kind::native;
    sd.name = kind == pc::cpu_kind::x86 ? "x86" : "native";
    sd.rig = std::make_unique<host::rig>(ro);
    sd.m = &sd.rig->machine();
    sd.rt = &sd.rig->runtime();
    sd.s = &sd.rig->session();
    if (pc::x86_cpu* x86 = sd.rig->x86()) x86->set_step_bound(opt.x86_step_bound);
    // The genuine code is watched by a guard of its own, on every byte it touches.
    if (opt.guarded && kind == pc::cpu_kind::x86) sd.guard = std::make_unique<x86_guard>(*sd.m, *sd.s);
    sd.m->board.set_port_trace(opt.port_trace);
    sd.m->dos.set_trace(true);
    // The output stream is not emptied between lines, so compare sees the text of the whole run so
    // far.
    sd.runner = std::make_unique<host::script_runner>(*sd.s, sd.out);
    sd.state = sd.rig->state_reader();
    sd.runner->set_state_reader(sd.state);
    if (opt.warn) {
        host::run_options ro;
        ro.warn = true;
        // Warnings go into the same stream as the script output, so a warning given by one side
        // alone shows up as an output difference.
        ro.warnings = &sd.out;
        sd.runner->set_options(ro);
    }
}

// One supplied image is enough to turn the drawing state comparison off, since it holds only when
// both sides run the default images.
twin::twin(const twin_options& opt) : own_images_(opt.native_image.empty() && opt.x86_image.empty()) {
    build(a_, pc::cpu_kind::native, opt.native_image, opt);
    build(b_, pc::cpu_kind::x86, opt.x86_image, opt);
}

std::string twin::handshake(uint16_t magic) {
    std::string ra, rb;
    uint16_t axa = 0, axb = 0;
    // Each side has its own try, so a failure on the native side does not keep the x86 side from
    // making its handshake.
    try { axa = a_.s->handshake(magic).ax; } catch (const std::exception& e) { ra = e.what(); }
    try { axb = b_.s->handshake(magic).ax; } catch (const std::exception& e) { rb = e.what(); }
    x86_instructions_ += b_.m->cpu.last_instructions();
    // Only whether a side failed is compared, not the wording. If both threw, both AX values are
    // still 0 and the comparison goes on to the state they left behind.
    if (ra.empty() != rb.empty()) return "handshake: native " + (ra.empty() ? "returned" : ra) + ", x86 " + (rb.empty() ? "returned" : rb);
    std::string d = differ("resident_paragraphs", axa, axb);
    return d.empty() ? compare() : d;
}

std::string twin::run(const host::script_line& line) {
    if (line.keyword == "png") return "";
    // The second side runs the line even when the first one threw; otherwise the two would no
    // longer have seen the same script.
    for (side* sd : {&a_, &b_}) {
        sd->error.clear();
        try {
            sd->runner->run_line(line);
        } catch (const std::exception& e) {
            sd->error = e.what();
        }
    }
    // Other lines make no slot call, and adding the last call's count for them would count it
    // again.
    if (line.is_slot) x86_instructions_ += b_.m->cpu.last_instructions();
    if (a_.error.empty() != b_.error.empty())
        return "native " + (a_.error.empty() ? "carried the line out" : "failed: " + a_.error) + "; x86 " +
               (b_.error.empty() ? "carried the line out" : "failed: " + b_.error);
    return compare();
}

std::string twin::run_script(const std::vector<host::script_line>& lines) {
    for (const host::script_line& l : lines) {
        const std::string d = run(l);
        if (!d.empty()) return "line " + std::to_string(l.number) + " (" + describe(l) + "): " + d;
    }
    return "";
}

std::string twin::compare_board() {
    const pc::vuv_board& x = a_.m->board;
    const pc::vuv_board& y = b_.m->board;
    const std::vector<pc::port_event>& tx = x.port_trace();
    const std::vector<pc::port_event>& ty = y.port_trace();
    // Runs to the end of the longer trace, so an extra access on one side is reported against
    // "none" on the other.
    for (size_t i = 0; i < tx.size() || i < ty.size(); ++i) {
        if (i < tx.size() && i < ty.size() && tx[i] == ty[i]) continue;
        return "port access " + std::to_string(i) + " of the line: native " +
               (i < tx.size() ? port_event_text(tx[i]) : "none") + ", x86 " +
               (i < ty.size() ? port_event_text(ty[i]) : "none");
    }
    // Reached only when the traces are equal; the next line's accesses then count from 0 again.
    a_.m->board.clear_port_trace();
    b_.m->board.clear_port_trace();

    const pc::board_counters& cx = x.counters();
    const pc::board_counters& cy = y.counters();
    std::string d = differ("port reads", cx.port_reads, cy.port_reads);
    if (d.empty()) d = differ("port writes", cx.port_writes, cy.port_writes);
    if (d.empty()) d = differ("bank selections", cx.bank_selects, cy.bank_selects);
    if (d.empty()) d = differ("window bytes read", cx.window_read_bytes, cy.window_read_bytes);
    if (d.empty()) d = differ("window bytes written", cx.window_write_bytes, cy.window_write_bytes);
    if (!d.empty()) return "board counter " + d;
    for (unsigned r = 0; r < 256; ++r) {
        d = differ("board register " + hex(r), unsigned{x.reg(static_cast<uint8_t>(r))},
                   unsigned{y.reg(static_cast<uint8_t>(r))});
        if (!d.empty()) return d;
    }
    if (!(d = differ("board index", unsigned{x.index()}, unsigned{y.index()})).empty()) return d;
    if (!(d = differ("mode control", unsigned{x.mode_control()}, unsigned{y.mode_control()})).empty()) return d;
    if (!(d = differ("configuration", unsigned{x.config()}, unsigned{y.config()})).empty()) return d;
    if (!(d = differ("window bank", unsigned{x.window_bank()}, unsigned{y.window_bank()})).empty()) return d;

    // Planes and text change only through window writes: compare them when
    // the window was written since the last look.
    if (cx.window_write_bytes != a_.window_writes_seen || cy.window_write_bytes != b_.window_writes_seen) {
        for (unsigned off = 0; off < pc::vuv_board::text_size; ++off) {
            if (x.text_byte(off) != y.text_byte(off))
                return "text memory byte " + hex(off, 4) + ": native " + hex(x.text_byte(off)) + ", x86 " +
                       hex(y.text_byte(off));
        }
        for (unsigned bank = 0; bank < pc::vuv_board::bank_count; ++bank) {
            for (unsigned off = 0; off < pc::vuv_board::bank_size; ++off) {
                const uint8_t p = x.bank_byte(bank, off), q = y.bank_byte(bank, off);
                if (p != q)
                    return "plane byte bank " + hex(bank) + " offset " + hex(off, 4) + ": native " + hex(p) +
                           ", x86 " + hex(q);
            }
        }
        // Updated only after all bytes agreed, so a picture difference is found again by a later
        // comparison instead of being passed over.
        a_.window_writes_seen = cx.window_write_bytes;
        b_.window_writes_seen = cy.window_write_bytes;
    }
    return "";
}

std::string twin::compare_memory() {
    const pc::machine& x = *a_.m;
    const pc::machine& y = *b_.m;
    std::string d = differ("BIOS mode", unsigned{x.bios.mode()}, unsigned{y.bios.mode()});
    if (d.empty()) d = differ("BIOS mode sets", x.bios.set_mode_calls(), y.bios.set_mode_calls());
    if (d.empty()) d = differ("DOS chain", x.dos.chain_summary(), y.dos.chain_summary());
    if (d.empty()) d = differ("DOS console", x.dos.console(), y.dos.console());
    if (d.empty()) d = differ("open DOS handles", x.dos.open_handles(), y.dos.open_handles());
    if (!d.empty()) return d;
    const auto& dx = x.dos.trace();
    const auto& dy = y.dos.trace();
    for (size_t i = 0; i < dx.size() || i < dy.size(); ++i) {
        // Comparing the texts covers both a different function and a missing entry, which reads
        // "none".
        const std::string fx = i < dx.size() ? "function " + hex(dx[i].ah) + "h" : "none";
        const std::string fy = i < dy.size() ? "function " + hex(dy[i].ah) + "h" : "none";
        if (fx != fy) return "DOS call " + std::to_string(i) + " of the line: native " + fx + ", x86 " + fy;
        const pc::int_regs& ox = dx[i].out;
        const pc::int_regs& oy = dy[i].out;
        // Only AX and the carry flag of the answer are compared; a difference in another register
        // alone is not reported here.
        if (ox.carry != oy.carry || ox.ax != oy.ax)
            return "DOS call " + std::to_string(i) + " (" + fx + ") answered differently: native AX=" + hex(ox.ax, 4) +
                   (ox.carry ? " CF" : "") + ", x86 AX=" + hex(oy.ax, 4) + (oy.carry ? " CF" : "");
    }
    a_.m->dos.clear_trace();
    b_.m->dos.clear_trace();

    // Conventional memory as the host sees it (its buffers and result
    // words, the work buffer, the scale table, the arena), but for the two
    // places that differ by nature: the driver's own block, where native
    // gates stand against real code, and the host's stack, which the
    // genuine stubs use below the arguments.
    struct hole { uint32_t begin, end; };
    // Taken from the native side and applied to both memories.
    const uint32_t host_base = uint32_t{a_.s->host_seg()} << 4;
    const auto block_of = [](const host::session& s) {
        const uint32_t b = uint32_t{s.image().segment} << 4;
        // A paragraph is 16 bytes, and the end is exclusive: segment 1234h with 20h paragraphs
        // gives 12340h to 12540h.
        return hole{b, b + uint32_t{s.image().paragraphs} * 16};
    };
    const hole ia = block_of(*a_.s), ib = block_of(*b_.s);
    // Both blocks are left out on both sides, because the images may differ in place or length and
    // the bytes opposite a block have no counterpart.
    const hole holes[] = {{host_base, host_base + host::session::stack_top}, ia, ib};
    const uint8_t* p = a_.m->mem.ram_data();
    const uint8_t* q = b_.m->mem.ram_data();
    uint32_t at = 0;
    // The end of the 640 KB of conventional memory; video memory begins here.
    const uint32_t end = 0xA0000;
    // Each pass either jumps to the end of a hole or compares up to the nearest hole ahead. With a
    // hole from 20000h to 21000h, it compares 0 to 20000h, jumps to 21000h and goes on. The holes
    // may overlap or come in any order, since all are tested again after a jump.
    while (at < end) {
        uint32_t stop = end;
        bool skipped = false;
        for (const hole& h : holes) {
            if (at >= h.begin && at < h.end) { at = h.end; skipped = true; break; }
            if (h.begin > at && h.begin < stop) stop = h.begin;
        }
        if (skipped) continue;
        // The block differs somewhere before stop, so the byte search below needs no bound of its
        // own.
        if (std::memcmp(p + at, q + at, stop - at) != 0) {
            while (p[at] == q[at]) ++at;
            return "memory at " + hex(at, 5) + "h: native " + hex(p[at]) + ", x86 " + hex(q[at]);
        }
        at = stop;
    }
    return "";
}

std::string twin::compare() {
    const std::string out_a = a_.out.str(), out_b = b_.out.str();
    if (out_a != out_b) {
        size_t i = 0;
        while (i < out_a.size() && i < out_b.size() && out_a[i] == out_b[i]) ++i;
        // Looks back from before the differing character, so a newline at that very place is not
        // taken for the start of the line. For "ab\ncd" against "ab\nce", i is 4 and start is 3,
        // giving "cd" and "ce". The start serves both texts, which are equal up to i.
        const size_t from = out_a.rfind('\n', i == 0 ? 0 : i - 1);
        const size_t start = from == std::string::npos ? 0 : from + 1;
        return "script output: native \"" + out_a.substr(start, out_a.find('\n', i) - start) + "\", x86 \"" +
               out_b.substr(start, out_b.find('\n', i) - start) + "\"";
    }
    std::string d = differ("host SP", a_.m->cpu.regs.sp, b_.m->cpu.regs.sp);
    if (d.empty() && own_images_) d = compare_state();
    if (d.empty()) d = compare_board();
    if (d.empty()) d = compare_memory();
    return d;
}

std::string twin::compare_state() {
    const std::optional<host::driver_state_view> x = a_.state(), y = b_.state();
    const auto text = [](const std::optional<host::driver_state_view>& v) {
        // An unreadable state is compared as text too: unreadable on both sides counts as
        // agreement, on one side as a difference.
        return v ? host::format_state(*v) : std::string("unreadable");
    };
    return differ("driver state", text(x), text(y));
}

// Taking the findings empties both guards, so a second call reports only what came since. On the
// x86 side, slot -1 stands for a call observed with slot number FFFFh.
std::vector<std::string> twin::findings() {
    std::vector<std::string> out;
    const auto take = [&](const std::string& who, native::write_guard& g) {
        for (const native::write_finding& f : g.findings)
            out.push_back(who + " slot " + std::to_string(f.slot) + (f.read ? " read " : " wrote ") + hex(f.address, 5) + "h");
        g.findings.clear();
    };
    take("native", a_.rt->guard());
    // The x86 guard exists only in guarded runs.
    if (b_.guard) take("x86", b_.guard->guard);
    return out;
}

} // namespace vuv::sameness
