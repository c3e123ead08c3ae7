// The installable face of the host session (include/vuv/session.h): one
// rig (the machine, its CPU and the host), behind a pointer so that none of
// the pc/ or host/ headers reach a program that uses the library.
#include "vuv/session.h"

#include <mutex>
#include <string>

#include "host/api_calls.h"
#include "host/host_format.h"
#include "host/host_options.h"
#include "host/png.h"
#include "host/rig.h"
#include "host/session.h"
#include "host/slot_catalogue.h"
#include "host/slot_reference.h"
#include "pc/machine.h"

namespace vuv {

namespace {

// Translates the host's parameter kinds into the public enumeration, so that the host's own never
// shows in slot_info. A kind added to the host needs a case here too.
slot_param::kind kind_of(host::param_kind k) {
    switch (k) {
    case host::param_kind::word: return slot_param::kind::word;
    case host::param_kind::lstr_ptr: return slot_param::kind::lstr;
    case host::param_kind::cstr_ptr: return slot_param::kind::cstr;
    case host::param_kind::data_ptr: return slot_param::kind::data;
    case host::param_kind::out_word: return slot_param::kind::out_word;
    case host::param_kind::out_byte: return slot_param::kind::out_byte;
    case host::param_kind::out_band: return slot_param::kind::out_band;
    }
    // Reached only by a value that no case names, which then passes as a plain word.
    return slot_param::kind::word;
}

// Keeps the catalogue's order. Both find_slot functions use a slot's number as an index into the
// result, so the catalogue must hold slot n at position n.
std::vector<slot_info> make_slots() {
    std::vector<slot_info> out;
    for (const host::slot_signature& s : host::slot_catalogue()) {
        slot_info i;
        i.number = s.number;
        i.name = s.name;
        for (const host::param_desc& p : s.params) i.params.push_back({p.name, kind_of(p.kind)});
        out.push_back(std::move(i));
    }
    return out;
}

// parse_cpu writes its choice straight into the configuration; a name it does not know ends the
// session's construction with an error.
void choose_cpu(const std::string& cpu, pc::machine_config& c) {
    if (!host::parse_cpu(cpu, c.cpu)) throw error("unknown cpu \"" + cpu + "\" (\"native\" or \"x86\")");
}

// Turns the public options into a machine configuration and throws on a bad one before any machine
// is built. Without a board the device is marked absent and its settings keep their defaults.
pc::machine_config machine_config_of(const session_options& o) {
    pc::machine_config c;
    choose_cpu(o.cpu, c);
    c.device_present = o.board.has_value();
    if (o.board) {
        const std::string too_big = host::board_size_problem(o.board->width, o.board->height);
        if (!too_big.empty()) throw error(too_big);
        // The limit itself is allowed: 36 passes, 37 is refused.
        if (o.board->sends > 36) {
            throw error("a board sends at most its 36-byte record, not " + std::to_string(o.board->sends));
        }
        c.device = *o.board;
    }
    c.bios_mode = o.bios_mode;
    return c;
}

// The handshake is the session's own, made under the driver's turn.
host::rig_options rig_options_of(const session_options& o) {
    host::rig_options r;
    r.config = machine_config_of(o);
    r.image = o.image;
    // The rig must not make the handshake while it is being built: session::handshake reaches the
    // machine through p_, which is set only once the rig stands.
    r.handshake = false;
    return r;
}

// The native runtime carries the machine of the call in progress in one
// place for the whole process; calls from several threads take turns.
std::mutex& driver_turn() {
    // One mutex serves every session in the process. It is not recursive, so code that holds the
    // turn must not enter handshake, call or call_raw on any session, or it would wait for itself.
    static std::mutex m;
    return m;
}

// Runs a piece of the host and reports whatever it throws as vuv::error.
template <class F>
auto guarded(F&& f) -> decltype(f()) {
    // The order of the handlers matters. A vuv::error passes through unchanged and keeps its kind,
    // which also lets guarded calls nest; a call_error is marked as the driver's; other standard
    // exceptions keep only their text.
    try {
        return f();
    } catch (const error&) {
        throw;
    } catch (const pc::call_error& e) {   // a fault, or a broken calling convention
        throw error(e.what(), error::kind::driver);
    } catch (const std::exception& e) {
        throw error(e.what());
    }
}

} // namespace

// Text that does not parse and a board that is too big are refused separately, each with its own
// message.
board_options board_options::parse(const std::string& s) {
    board_options b;
    if (!host::parse_board(s, b)) {
        throw error("a board is WxHxP or WxHxP@VERSION (16-bit numbers), not \"" + host::excerpt(s) + "\"");
    }
    const std::string too_big = host::board_size_problem(b.width, b.height);
    if (!too_big.empty()) throw error(too_big);
    return b;
}

// The look-up's result is dereferenced directly, so number must be one from the catalogue, as it
// is in every entry of slots().
std::string slot_info::signature() const { return host::script_signature(*host::find_slot_signature(number)); }

std::string help(const std::string& name) { return host::help_entry(name); }

unsigned slot_info::inputs() const {
    unsigned n = 0;
    for (const slot_param& p : params) n += p.is_input();
    return n;
}

const std::vector<slot_info>& slots() {
    // Built on the first call and never changed afterwards, so the pointers find_slot hands out
    // stay valid while the program runs.
    static const std::vector<slot_info> table = make_slots();
    return table;
}

const slot_info* find_slot(const std::string& name) {
    // The host's look-up by name is a hash: every call by name passes here.
    const host::slot_signature* s = host::find_slot_signature(name);
    return s != nullptr ? &slots()[s->number] : nullptr;
}

std::vector<std::string> cpus() { return {"native", "x86"}; }

const slot_info* find_slot(unsigned number) {
    return number < slots().size() ? &slots()[number] : nullptr;
}

// The order of members counts: m and host are references into rig, so rig must be built before
// them. Being last, diagnostics is destroyed first, while the session it works on still exists.
// The object stays in place on the heap when a session is moved, which keeps the references good.
struct session::impl {
    explicit impl(const session_options& o) : rig(rig_options_of(o)) {}
    host::rig rig;
    pc::machine& m = rig.machine();
    host::session& host = rig.session();
    // Made when a warning or trace handler is first set.
    std::unique_ptr<detail::call_diagnostics> diagnostics;
    detail::call_diagnostics& diag() {
        if (!diagnostics) diagnostics = std::make_unique<detail::call_diagnostics>(host, rig.state_reader());
        return *diagnostics;
    }
};

session::session(const session_options& o) {
    guarded([&] {
        p_ = std::make_unique<impl>(o);
        if (o.handshake) handshake();
    });
}

session::impl& session::live() const {
    if (!p_) throw error("this session was moved from and holds no machine; assign it a session to use it again");
    return *p_;
}

// Defaulted here, where impl is a complete type, because destroying or replacing p_ has to delete
// one.
session::~session() = default;
session::session(session&&) noexcept = default;
session& session::operator=(session&&) noexcept = default;

handshake_result session::handshake(uint16_t magic, uint16_t word8) {
    return guarded([&] {
        const std::lock_guard<std::mutex> turn(driver_turn());
        // The console's length before the handshake marks where its own output starts: with 40
        // characters before and 65 after, the notice is the last 25, less any line ends at its
        // tail.
        const size_t printed = live().m.dos.console().size();
        const host::handshake_result h = live().host.handshake(magic, word8);
        handshake_result r;
        r.code = h.code;
        r.table_seg = h.table_seg;
        r.table_off = h.table_off;
        r.colors = h.word8;
        r.paragraphs = h.ax;
        r.notice = live().m.dos.console().substr(printed);
        while (!r.notice.empty() && (r.notice.back() == '\n' || r.notice.back() == '\r')) r.notice.pop_back();
        return r;
    });
}

bool session::handshake_done() const { return live().host.handshake_done(); }

// Only resolves the name; the call by number does the checking and the work.
call_result session::call(const std::string& name, const std::vector<arg>& args) {
    const slot_info* s = find_slot(name);
    if (s == nullptr) throw error(host::unknown_slot(name), error::kind::unknown_slot);
    return call(s->number, args);
}

call_result session::call(unsigned slot, const std::vector<arg>& args) {
    const host::slot_signature* sig = host::find_slot_signature(slot);
    if (sig == nullptr) {
        throw error("no slot " + std::to_string(slot) + " (slots are 0 to " + std::to_string(slots().size() - 1) + ")",
                    error::kind::unknown_slot);
    }
    // Checked here first, so that a refusal names its parameter and kind.
    host::check_args(*sig, args);
    impl& p = live();
    // Settled once before the call, so that running it and delivering its lines follow the same
    // choice.
    const bool diagnosed = p.diagnostics && p.diagnostics->active();
    // Warnings and trace lines reach their handlers after the driver's turn
    // is over, whether the call succeeded or not: a handler may call again.
    call_result r;
    try {
        r = guarded([&] {
            // The lock lives inside the lambda, so it is released on return and on a throw alike,
            // before deliver() runs.
            const std::lock_guard<std::mutex> turn(driver_turn());
            return diagnosed ? p.diagnostics->call(*sig, args) : p.host.call(slot, args);
        });
    } catch (...) {
        if (diagnosed) p.diagnostics->deliver();
        throw;
    }
    if (diagnosed) p.diagnostics->deliver();
    return r;
}

// The words go to the host as given, without check_args and without the diagnostics that call()
// uses.
call_result session::call_raw(unsigned slot, const std::vector<uint16_t>& words) {
    return guarded([&] {
        const std::lock_guard<std::mutex> turn(driver_turn());
        return live().host.call_raw(slot, words);
    });
}

void session::on_warning(line_handler handler) { live().diag().on_warning(std::move(handler)); }
void session::on_trace(line_handler handler) { live().diag().on_trace(std::move(handler)); }

unsigned session::width() const { return live().m.board.width(); }
unsigned session::height() const { return live().m.board.height(); }

uint8_t session::pixel(unsigned x, unsigned y) const {
    // The coordinates are unsigned, so a negative one arrives as a huge number and is refused as
    // well. On a 1600 x 1280 board the last pixel is 1599 1279. When both are off, the error names
    // x.
    if (x >= width() || y >= height()) {
        throw error("pixel " + std::to_string(x) + " " + std::to_string(y) + " is off the " + std::to_string(width()) +
                        " x " + std::to_string(height()) + " screen",
                    error::kind::argument_range, x >= width() ? "x" : "y");
    }
    return live().m.board.pixel(x, y);
}

std::vector<uint8_t> session::pixels() const { return live().m.board.picture(); }

void session::write_png(const std::string& path, const png_options& o) const {
    guarded([&] {
        // Refused before the writer is called, so a zero scale leaves an existing file at that
        // path alone.
        if (o.scale == 0) throw error("a PNG scale is 1 or more");
        host::write_png(path, live().m.board, o);
    });
}

std::string session::text_screen() const { return live().m.board.text_screen(); }
std::string session::console() const { return live().m.dos.console(); }

counters session::counters() const { return live().m.board.counters(); }

void session::reset_counters() { live().m.board.reset_counters(); }

uint16_t session::dos_largest() { return live().host.dos_largest(); }

std::vector<dos_block> session::dos_chain() const { return live().m.dos.chain(); }

std::string session::dos_chain_summary() const { return live().m.dos.chain_summary(); }

dos_reply session::dos_alloc(uint16_t paragraphs) { return live().host.dos_alloc(paragraphs); }

dos_reply session::dos_free(uint16_t segment) { return live().host.dos_free(segment); }

void session::dos_fail(uint8_t function, uint16_t code, unsigned count) { live().m.dos.fail(function, code, count); }

void session::bios_mode(uint8_t mode) {
    pc::int_regs r;
    // The mode fills AL and leaves AH zero, which selects the BIOS function that sets the video
    // mode: mode 3 gives AX 0003h.
    r.ax = mode;
    live().m.bios.int10(r);
}

std::vector<uint8_t> session::read_memory(uint16_t segment, uint16_t offset, uint16_t count) const {
    pc::memory& mem = live().m.mem;
    std::vector<uint8_t> out(count);
    // The offset wraps within the segment: 4 bytes from FFFEh come from FFFEh, FFFFh, 0000h and
    // 0001h.
    for (uint16_t i = 0; i < count; ++i) out[i] = mem.read8(segment, static_cast<uint16_t>(offset + i));
    return out;
}

void session::write_memory(uint16_t segment, uint16_t offset, const std::vector<uint8_t>& bytes) {
    // Unlike reading, writing does not wrap. At offset FFFEh two bytes fit, and a third makes the
    // whole write fail before any byte is stored. At offset 0 a full 65536 bytes are accepted,
    // more than a 16-bit counter could count.
    if (bytes.size() > 0x10000u - offset) throw error("the bytes run past the end of segment " + std::to_string(segment));
    pc::memory& mem = live().m.mem;
    for (size_t i = 0; i < bytes.size(); ++i) mem.write8(segment, static_cast<uint16_t>(offset + i), bytes[i]);
}

} // namespace vuv
