// The installable face of the host session (include/vuv/session.h): one
// machine, its native runtime and the host, behind a pointer so that none of
// the pc/ or host/ headers reach a program that uses the library.
#include "vuv/session.h"

#include <mutex>
#include <string>

#include "host/api_calls.h"
#include "host/host_format.h"
#include "host/host_options.h"
#include "host/png.h"
#include "host/session.h"
#include "host/slot_catalogue.h"
#include "host/slot_reference.h"
#include "native/runtime.h"
#include "pc/machine.h"

namespace vuv {

namespace {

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
    return slot_param::kind::word;
}

std::vector<slot_info> make_slots() {
    std::vector<slot_info> out;
    for (const host::slot_spec& s : host::slot_catalogue()) {
        slot_info i;
        i.number = s.number;
        i.name = s.name;
        for (const host::param_desc& p : s.params) i.params.push_back({p.name, kind_of(p.kind)});
        out.push_back(std::move(i));
    }
    return out;
}

void choose_cpu(const std::string& cpu, pc::machine_config& c) {
    if (!host::parse_cpu(cpu, c.cpu)) throw error("unknown cpu \"" + cpu + "\" (\"native\" or \"x86\")");
}

pc::machine_config machine_config_of(const session_options& o) {
    pc::machine_config c;
    choose_cpu(o.cpu, c);
    c.device_present = o.board.has_value();
    if (o.board) {
        const board_options& b = *o.board;
        const std::string too_big = host::board_size_problem(b.width, b.height);
        if (!too_big.empty()) throw error(too_big);
        if (b.sends > 36) throw error("a board sends at most its 36-byte record, not " + std::to_string(b.sends));
        c.device.width = b.width;
        c.device.height = b.height;
        c.device.planes = b.planes;
        c.device.version = static_cast<int16_t>(b.version);
        c.device.refuse_read = b.refuses_read;
        c.device.short_count = b.sends;
    }
    c.bios_mode = o.bios_mode;
    return c;
}

// The native runtime carries the machine of the call in progress in one
// place for the whole process; calls from several threads take turns.
std::mutex& driver_turn() {
    static std::mutex m;
    return m;
}

// Runs a piece of the host and reports whatever it throws as vuv::error.
template <class F>
auto guarded(F&& f) -> decltype(f()) {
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

const char* kind_name(error::kind k) {
    switch (k) {
    case error::kind::other: return "other";
    case error::kind::unknown_slot: return "unknown_slot";
    case error::kind::argument_count: return "argument_count";
    case error::kind::argument_type: return "argument_type";
    case error::kind::argument_range: return "argument_range";
    case error::kind::driver: return "driver";
    }
    return "other";
}

board_options board_options::parse(const std::string& s) {
    pc::zozavev_settings dev;
    if (!host::parse_board(s, dev)) {
        throw error("a board is WxHxP or WxHxP@VERSION (16-bit numbers), not \"" + host::excerpt(s) + "\"");
    }
    const std::string too_big = host::board_size_problem(dev.width, dev.height);
    if (!too_big.empty()) throw error(too_big);
    board_options b;
    b.width = dev.width;
    b.height = dev.height;
    b.planes = dev.planes;
    b.version = static_cast<uint16_t>(dev.version);
    return b;
}

arg arg::words(const std::vector<long long>& w) {
    for (long long v : w) {
        if (v < -32768 || v > 65535) throw error(host::outside_word("a word of a word list", v));
    }
    return bytes(host::arg::words(std::vector<int>(w.begin(), w.end())).data);
}

bool call_result::has(const std::string& name) const {
    for (const auto& o : outputs) if (o.first == name) return true;
    return false;
}

uint16_t call_result::get(const std::string& name) const {
    for (const auto& o : outputs) if (o.first == name) return o.second;
    throw error(slot + " gave no " + name);
}

std::string call_result::format() const {
    const host::slot_spec* sig = host::find_slot_spec(slot);
    if (sig == nullptr) return slot + ":";
    host::call_result r;
    r.ax = ax;
    r.dx = dx;
    r.outputs = outputs;
    return r.format(*sig);
}

std::string slot_info::signature() const { return host::script_signature(*host::find_slot_spec(number)); }

std::string help(const std::string& name) { return host::help_entry(name); }

unsigned slot_info::inputs() const {
    unsigned n = 0;
    for (const slot_param& p : params) n += p.is_input();
    return n;
}

const std::vector<slot_info>& slots() {
    static const std::vector<slot_info> table = make_slots();
    return table;
}

const slot_info* find_slot(const std::string& name) {
    // The host's look-up by name is a hash: every call by name passes here.
    const host::slot_spec* s = host::find_slot_spec(name);
    return s != nullptr ? &slots()[s->number] : nullptr;
}

std::vector<std::string> cpus() { return {"native", "x86"}; }

const slot_info* find_slot(unsigned number) {
    return number < slots().size() ? &slots()[number] : nullptr;
}

struct session::impl {
    explicit impl(const session_options& o)
        : m(machine_config_of(o)), rt(m), image(o.image.empty() ? host::default_image(m.cpu.kind()) : o.image),
          host(m, image) {}
    pc::machine m;
    native::runtime rt;
    std::vector<uint8_t> image;
    host::session host;
    // Made when a warning or trace handler is first set.
    std::unique_ptr<detail::call_diagnostics> diagnostics;
    detail::call_diagnostics& diag() {
        if (!diagnostics) {
            diagnostics = std::make_unique<detail::call_diagnostics>(
                host, m.cpu.kind() == pc::cpu_kind::x86 ? host::genuine_state_reader(host, image)
                                                        : host::native_state_reader(rt, host));
        }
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

session::~session() = default;
session::session(session&&) noexcept = default;
session& session::operator=(session&&) noexcept = default;

handshake_result session::handshake(uint16_t magic, uint16_t word8) {
    return guarded([&] {
        const std::lock_guard<std::mutex> turn(driver_turn());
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

call_result session::call(const std::string& name, const std::vector<arg>& args) {
    const slot_info* s = find_slot(name);
    if (s == nullptr) throw error(host::unknown_slot(name), error::kind::unknown_slot);
    return call(s->number, args);
}

call_result session::call(unsigned slot, const std::vector<arg>& args) {
    const slot_info* s = find_slot(slot);
    const host::slot_spec* sig = host::find_slot_spec(slot);
    std::vector<host::arg> passed;
    for (const arg& a : args) {
        if (a.type() == arg::kind::word) passed.emplace_back(a.number());
        else if (a.type() == arg::kind::text) passed.push_back(host::arg::text(std::string(a.data().begin(), a.data().end())));
        else passed.push_back(host::arg::bytes(a.data()));
    }
    if (sig == nullptr) {
        throw error("no slot " + std::to_string(slot) + " (slots are 0 to " + std::to_string(slots().size() - 1) + ")",
                    error::kind::unknown_slot);
    }
    detail::check_call(*sig, passed);
    impl& p = live();
    const bool diagnosed = p.diagnostics && p.diagnostics->active();
    // Warnings and trace lines reach their handlers after the driver's turn
    // is over, whether the call succeeded or not: a handler may call again.
    call_result r;
    try {
        r = guarded([&] {
            const std::lock_guard<std::mutex> turn(driver_turn());
            const host::call_result h = diagnosed ? p.diagnostics->call(*sig, passed) : p.host.call(slot, passed);
            call_result out;
            out.slot = s->name;
            out.ax = h.ax;
            out.dx = h.dx;
            out.outputs = h.outputs;
            return out;
        });
    } catch (...) {
        if (diagnosed) p.diagnostics->deliver();
        throw;
    }
    if (diagnosed) p.diagnostics->deliver();
    return r;
}

call_result session::call_raw(unsigned slot, const std::vector<uint16_t>& words) {
    return guarded([&] {
        const std::lock_guard<std::mutex> turn(driver_turn());
        const host::call_result h = live().host.call_raw(slot, words);
        call_result r;
        const slot_info* s = find_slot(slot);
        r.slot = s != nullptr ? s->name : std::to_string(slot);
        r.ax = h.ax;
        r.dx = h.dx;
        return r;
    });
}

void session::on_warning(line_handler handler) { live().diag().on_warning(std::move(handler)); }
void session::on_trace(line_handler handler) { live().diag().on_trace(std::move(handler)); }

unsigned session::width() const { return live().m.board.width(); }
unsigned session::height() const { return live().m.board.height(); }

uint8_t session::pixel(unsigned x, unsigned y) const {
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
        host::png_options h;
        h.scale = o.scale;
        if (o.crop_width != 0 || o.crop_height != 0) h.crop = host::png_crop{o.crop_x, o.crop_y, o.crop_width, o.crop_height};
        host::write_png(path, live().m.board, h);
    });
}

std::string session::text_screen() const { return live().m.board.text_screen(); }
std::string session::console() const { return live().m.dos.console(); }

counters session::counters() const {
    const pc::board_counters& c = live().m.board.counters();
    return {c.port_reads, c.port_writes, c.bank_selects, c.window_read_bytes, c.window_write_bytes};
}

void session::reset_counters() { live().m.board.reset_counters(); }

uint16_t session::dos_largest() { return live().host.dos_largest(); }

std::vector<dos_block> session::dos_chain() const {
    std::vector<dos_block> out;
    for (const pc::mcb_info& b : live().m.dos.chain()) out.push_back({b.mcb, b.signature, b.owner, b.size});
    return out;
}

std::string session::dos_chain_summary() const { return live().m.dos.chain_summary(); }

dos_reply session::dos_alloc(uint16_t paragraphs) {
    const host::dos_reply r = live().host.dos_alloc(paragraphs);
    return {r.ok, r.value, !r.ok && r.value == 8 ? r.largest : uint16_t{0}};
}

dos_reply session::dos_free(uint16_t segment) {
    const host::dos_reply r = live().host.dos_free(segment);
    return {r.ok, r.value, 0};
}

void session::dos_fail(uint8_t function, uint16_t code, unsigned count) { live().m.dos.fail(function, code, count); }

void session::bios_mode(uint8_t mode) {
    pc::int_regs r;
    r.ax = mode;
    live().m.bios.int10(r);
}

std::vector<uint8_t> session::read_memory(uint16_t segment, uint16_t offset, uint16_t count) const {
    pc::memory& mem = live().m.mem;
    std::vector<uint8_t> out(count);
    for (uint16_t i = 0; i < count; ++i) out[i] = mem.read8(segment, static_cast<uint16_t>(offset + i));
    return out;
}

void session::write_memory(uint16_t segment, uint16_t offset, const std::vector<uint8_t>& bytes) {
    if (bytes.size() > 0x10000u - offset) throw error("the bytes run past the end of segment " + std::to_string(segment));
    pc::memory& mem = live().m.mem;
    for (size_t i = 0; i < bytes.size(); ++i) mem.write8(segment, static_cast<uint16_t>(offset + i), bytes[i]);
}

} // namespace vuv
