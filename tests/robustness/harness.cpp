#include "tests/robustness/harness.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sstream>

#include "driver/frame/dispatch.h"
#include "host/script.h"
#include "host/slot_catalogue.h"

namespace vuv::robust {

#if defined(__SANITIZE_ADDRESS__)
const double harness::build_slowdown = 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const double harness::build_slowdown = 10;
#else
const double harness::build_slowdown = 1;
#endif
#else
const double harness::build_slowdown = 1;
#endif

namespace {

// The bytes of the host's image a raster call describes: the drawn image
// itself, or for an orientation the source it is built from.
uint32_t image_bytes(const std::vector<host::arg>& args) {
    if ((args[7].word() & 0xFF) == 0) return uint32_t{args[1].word()} * args[2].word();
    return (uint32_t{args[6].word()} + 1) * ((uint32_t{args[5].word()} >> 3) + 1);
}

std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%05X", v);
    return b;
}

// Processor time of this thread: what a call costs, whatever else the
// machine is doing meanwhile.
double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string describe(const host::slot_signature& sig, const std::vector<host::arg>& args) {
    std::string out = sig.name;
    for (const host::arg& a : args) {
        out += ' ';
        out += a.type() == host::arg::kind::word ? std::to_string(static_cast<int16_t>(a.word()))
                                            : "[" + std::to_string(a.data().size()) + " bytes]";
    }
    return out;
}

} // namespace

void harness::timed_call(unsigned slot, const std::vector<host::arg>& args) {
    if (!time_calls_) {
        s_->call(slot, args);
        return;
    }
    // Noted on the way out, so that a call ending in an error counts too.
    struct stopwatch {
        harness_totals& totals;
        const native::runtime& rt;
        unsigned slot;
        const std::vector<host::arg>& args;
        double start = thread_seconds();
        ~stopwatch() {
            const double spent = thread_seconds() - start;
            const uint64_t ops = rt.last_call().operations;
            const double unexplained = spent / build_slowdown - static_cast<double>(ops) * door_operation_seconds;
            if (spent > totals.slowest_seconds) {
                totals.slowest_seconds = spent;
                totals.slowest_operations = ops;
                totals.slowest_call = describe(*host::find_slot_signature(slot), args);
            }
            if (unexplained > totals.unexplained_seconds) {
                totals.unexplained_seconds = unexplained;
                totals.unexplained_call = describe(*host::find_slot_signature(slot), args);
            }
        }
    } watch{totals_, *rt_, slot, args};
    s_->call(slot, args);
}

void harness::report(const std::string& slot, const std::string& what) {
    if (totals_.findings.size() < 200) totals_.findings.push_back({slot, what});
}

void harness::before_call(unsigned, const std::vector<host::host_range>& outputs,
                          const std::vector<host::host_range>& inputs) {
    rt_->guard().set_call_outputs(outputs);
    rt_->guard().set_call_inputs(inputs);
}

void harness::after_call(unsigned) {
    rt_->guard().set_call_outputs({});
    rt_->guard().set_call_inputs({});
}

void harness::end_episode() {
    m_ = nullptr;
    rt_ = nullptr;
    s_ = nullptr;
    rig_.reset();
}

void harness::setup(source& src) {
    pc::machine_config cfg;
    const uint8_t board = src.byte();
    // Mostly the real board; sometimes none, a refusing one, an old one, or
    // odd geometries a host may meet.
    switch (board % 12) {
    case 0: cfg.device_present = false; break;
    case 1: cfg.device.refuses_read = true; break;
    case 2: cfg.device.version = 0x02FF; break;
    case 3: cfg.device.version = 0x8000; break;
    case 4: cfg.device.planes = 0; break;
    case 5: cfg.device.planes = static_cast<uint16_t>(5 + src.byte() % 60); break;
    case 6: cfg.device.width = 2048; cfg.device.height = 2048; break;
    case 7: cfg.device.width = static_cast<uint16_t>(src.word() % 4100); cfg.device.height = static_cast<uint16_t>(src.word() % 4100); break;
    case 8: cfg.device.width = src.word(); cfg.device.height = src.word(); cfg.device.planes = src.word(); break;
    case 9: cfg.device.sends = static_cast<uint16_t>(src.byte() % 37); break;
    default: break;
    }
    cfg.bios_mode = (board & 0x80) ? 3 : 7;
    host::rig_options o;
    o.config = cfg;
    // The driver must not lean on registers DOS and the BIOS leave undefined.
    o.strict = true;
    o.handshake = false;   // with the magic the source gives, under the guard
    rig_ = std::make_unique<host::rig>(o);
    m_ = &rig_->machine();
    rt_ = &rig_->runtime();
    s_ = &rig_->session();
    rt_->set_operation_budget(operation_budget);
    // The harness is the guard's feed itself: it also times and checks each call.
    s_->set_observer(this);
    ivt_.assign(0x400, 0);
    for (uint32_t i = 0; i < 0x400; ++i) ivt_[i] = m_->mem.raw_read8(i);
    rt_->guard().enable(true);
    try {
        s_->handshake(src.byte() & 1 ? 0xA55A : src.word());
    } catch (const std::exception& e) {
        report("driver_entry", e.what());
    }
    check_after("driver_entry");
}

uint16_t harness::coordinate(source& src) {
    const uint8_t k = src.byte();
    switch (k % 8) {
    case 0: return src.word();                                      // anything
    case 1: {                                                       // the edges of the ranges
        static const uint16_t edges[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0xFFFE, 1599, 1600, 1279, 1280,
                                         2047, 2048, 4095, 4096, 0x4000, 63, 64, 255, 256};
        return edges[src.byte() % (sizeof edges / sizeof edges[0])];
    }
    case 2: return static_cast<uint16_t>(static_cast<int16_t>(src.byte()) - 128);  // small, either sign
    default: return static_cast<uint16_t>(src.word() % 1700);       // on the screen, mostly
    }
}

void harness::call_slot(source& src, unsigned slot) {
    const host::slot_signature* sig = host::find_slot_signature(slot);
    std::vector<host::arg> args;
    std::vector<uint16_t> words;   // the word arguments, for sizing buffers
    for (const host::param_desc& p : sig->params) {
        switch (p.kind) {
        case host::param_kind::word: {
            uint16_t v = coordinate(src);
            // Keep most sizes and counts small so that episodes stay quick;
            // the large ones still come through coordinate()'s edges.
            const std::string n = p.name;
            if ((n == "spacing" || n == "width" || n == "r" || n == "w" || n == "rx" || n == "ry") && (src.byte() & 3) != 0) {
                v = static_cast<uint16_t>(v % 64);
            }
            if (n == "row_count" && (src.byte() & 3) != 0) v = static_cast<uint16_t>(v % 200);
            if (n == "max_divisor" && (src.byte() & 3) != 0) v = static_cast<uint16_t>(v % 12);
            if (n == "divisor" && (src.byte() & 3) != 0) v = static_cast<uint16_t>(v % 12);
            args.emplace_back(v);
            words.push_back(v);
            break;
        }
        case host::param_kind::lstr_ptr:
        case host::param_kind::cstr_ptr: {
            const unsigned len = (src.byte() & 7) == 0 ? src.byte() : src.byte() % 12;
            std::vector<uint8_t> bytes(len);
            for (uint8_t& b : bytes) b = src.byte();
            if (p.kind == host::param_kind::lstr_ptr) {
                // The length byte is the host's: sometimes it claims the escape.
                if ((src.byte() & 15) == 0) bytes = {0x00, 0xFF};
                else bytes.insert(bytes.begin(), static_cast<uint8_t>(len));
                // The escape test of the sized text reads the byte after an
                // empty string's length byte: the protocol needs it there.
                if (bytes.size() < 2) bytes.push_back(src.byte());
                args.push_back(host::arg::bytes(bytes));
            } else {
                // A C string ends where its NUL is, or the host relies on
                // max_index: then the characters it promises are there.
                if (src.byte() & 1) {
                    bytes.push_back(0);
                } else {
                    const int32_t promised = std::clamp<int32_t>(static_cast<int16_t>(words.front()) + 1, 0, 255);
                    while (bytes.size() < static_cast<size_t>(promised)) bytes.push_back(static_cast<uint8_t>(1 + src.byte() % 255));
                }
                args.push_back(host::arg::bytes(bytes));
            }
            break;
        }
        case host::param_kind::data_ptr: {
            // Placeholder; sized once the words are known (below).
            args.push_back(host::arg::bytes({}));
            break;
        }
        default: break;   // output pointers: the host supplies them
        }
    }
    if (slot == 41 && (src.byte() & 3) == 0) {
        // At 45 degrees the fill is a bundle of lines, one per unit of width.
        const int16_t dx = static_cast<int16_t>(args[2].word() - args[0].word());
        args[3] = host::arg(static_cast<uint16_t>(args[1].word() + ((src.byte() & 1) ? dx : -dx)));
    }
    // Size the data buffer exactly as the call describes it.
    if (slot == 27) {
        // As many pairs as the count covers (at least the origin); counts
        // beyond what a host buffer holds are cut to what it does.
        int16_t count = static_cast<int16_t>(args[0].word());
        if (count > 16000) count = static_cast<int16_t>(8190 + src.word() % 7800);
        const unsigned pairs = count > 1 ? static_cast<unsigned>(count) : 1;
        std::vector<uint8_t> list(pairs * 4);
        for (uint8_t& b : list) b = src.byte() % 8 == 0 ? 0 : src.byte();
        args[0] = host::arg(static_cast<int>(count));
        args[1] = host::arg::bytes(list);
    } else if (slot == 32) {
        const uint16_t rows = static_cast<uint16_t>(args[1].word() % 300);
        const uint16_t row_bytes = static_cast<uint16_t>(args[2].word() % 300);
        args[1] = host::arg(rows);
        args[2] = host::arg(row_bytes);
        // Sources for the orientations mostly of a size that can be built.
        if ((src.byte() & 3) != 0) {
            args[5] = host::arg(static_cast<uint16_t>(args[5].word() % 200));
            args[6] = host::arg(static_cast<uint16_t>(args[6].word() % 200));
        }
        const uint32_t size = image_bytes(args);
        if (size > 60000) return;   // more than a host buffer holds: not a call a host can make
        std::vector<uint8_t> image(size);
        for (uint8_t& b : image) b = src.byte();
        args[0] = host::arg::bytes(image);
    }
    try {
        timed_call(slot, args);
    } catch (const host::host_error& e) {
        report(sig->name, std::string("host: ") + e.what());
    } catch (const pc::call_error& e) {
        report(sig->name, e.what());
    }
    ++totals_.calls;
    check_after(sig->name);
}

void harness::check_after(const std::string& slot) {
    native::write_guard& g = rt_->guard();
    for (const native::write_finding& f : g.findings) {
        report(slot, f.read ? "read " + hex(f.address) + ", memory the call was not given"
                            : "wrote " + hex(f.value) + " at " + hex(f.address) + " outside its memory");
    }
    g.findings.clear();
    if (!m_->dos.chain_intact()) {
        report(slot, "DOS memory chain damaged: " + m_->dos.chain_summary());
        throw std::runtime_error("episode ended");
    }
    for (uint32_t i = 0; i < 0x400; ++i) {
        if (m_->mem.raw_read8(i) != ivt_[i]) {
            report(slot, "interrupt vector table changed at " + hex(i));
            throw std::runtime_error("episode ended");
        }
    }
}

void harness::act(source& src) {
    const uint8_t what = src.byte();
    if (what < 8) {
        // A DOS service fails at its next call(s).
        static const uint8_t services[] = {0x48, 0x49, 0x4A, 0x3D, 0x44, 0x3E};
        static const uint16_t errors[] = {1, 2, 4, 5, 6, 7, 8, 9, 0x0F};
        m_->dos.fail(services[src.byte() % 6], errors[src.byte() % 9], 1 + src.byte() % 3);
        return;
    }
    if (what < 12) {
        // The host takes DOS memory for itself, leaving the driver less.
        pc::int_regs r;
        r.ax = 0x4800;
        r.bx = src.word() % 0x4000;
        m_->dos.int21(r);
        return;
    }
    if (what < 20) {
        call_slot(src, src.byte() & 1 ? 0 : 2);   // sessions come often
        return;
    }
    if (what < 24) {
        call_slot(src, src.byte() & 1 ? 1 : 3);
        return;
    }
    if (what < 28) {
        // The host redoes the handshake now and then.
        try {
            s_->handshake(src.byte() & 1 ? 0xA55A : 0xA55B);
        } catch (const std::exception& e) {
            report("driver_entry", e.what());
        }
        check_after("driver_entry");
        return;
    }
    if (what < 32) {
        // The host maps the whole world range, somewhere: every shape then
        // reaches far beyond the frame buffer.
        const host::slot_signature* sig = host::find_slot_signature(11);
        try {
            timed_call(11, {-32768, -32768, 32767, 32767});
            timed_call(12, {coordinate(src), coordinate(src)});
        } catch (const pc::call_error& e) {
            report(sig->name, e.what());
        }
        totals_.calls += 2;
        check_after(sig->name);
        return;
    }
    call_slot(src, src.byte() % frame::slot_count);
}

void harness::finish() {
    // A closed session returns everything.
    m_->dos.clear_faults();
    try {
        s_->call("drv_close", {});
    } catch (const std::exception& e) {
        report("drv_close", e.what());
    }
    ++totals_.calls;
    check_after("drv_close");
    if (!rt_->guard().blocks().empty()) {
        std::string held;
        for (const auto& [seg, paras] : rt_->guard().blocks()) held += " " + hex(seg * 16u) + "+" + std::to_string(paras);
        report("drv_close", "blocks still held after drv_close:" + held);
    }
}

void harness::episode(source& src, unsigned max_calls) {
    ++totals_.episodes;
    try {
        setup(src);
        for (unsigned i = 0; i < max_calls && !src.exhausted(); ++i) act(src);
        finish();
    } catch (const std::runtime_error&) {
        // An episode ends at a damaged arena; the finding is already reported.
    }
    end_episode();
}

namespace {

// A script may pass buffers shorter than its own arguments say (a host's
// mistake, not the driver's): pad them to what the call describes, so that
// only reads beyond that are findings. False when no host buffer could hold it.
bool conform_buffers(const host::slot_signature& sig, std::vector<host::arg>& args) {
    std::vector<const host::param_desc*> inputs;
    for (const host::param_desc& p : sig.params) {
        if (p.kind == host::param_kind::word || p.kind == host::param_kind::lstr_ptr ||
            p.kind == host::param_kind::cstr_ptr || p.kind == host::param_kind::data_ptr)
            inputs.push_back(&p);
    }
    auto pad = [](host::arg& a, size_t n) {
        if (a.data().size() >= n) return;
        std::vector<uint8_t> padded = a.data();
        padded.resize(n, 0);
        a = host::arg::bytes(std::move(padded));
    };
    for (size_t i = 0; i < inputs.size() && i < args.size(); ++i) {
        host::arg& a = args[i];
        if (inputs[i]->kind == host::param_kind::lstr_ptr && a.type() == host::arg::kind::bytes) {
            // The length byte's count, and the escape test's second byte.
            pad(a, std::max<size_t>(2, a.data().empty() ? 2 : size_t{a.data()[0]} + 1));
        } else if (inputs[i]->kind == host::param_kind::cstr_ptr && a.type() == host::arg::kind::bytes && i > 0) {
            pad(a, static_cast<size_t>(std::clamp<int32_t>(static_cast<int16_t>(args[0].word()) + 1, 1, 255)));
        }
    }
    if (sig.number == 32 && args.size() == 8) {
        const size_t size = image_bytes(args);
        if (size > 60000) return false;
        pad(args[0], size);
    }
    if (sig.number == 27 && args.size() == 2) {
        const int16_t count = static_cast<int16_t>(args[0].word());
        const size_t pairs = count > 1 ? static_cast<size_t>(count) : 1;
        if (pairs > 16000) return false;
        pad(args[1], pairs * 4);
    }
    return true;
}

} // namespace

void harness::script_episode(const std::string& text) {
    std::vector<host::script_line> lines;
    try {
        std::istringstream in(text);
        lines = host::parse_script(in);
    } catch (const host::script_error&) {
        return;   // not a script a host could run
    }
    ++totals_.episodes;
    try {
        const uint8_t plain[1] = {0x0B};   // the real board, mode 7
        byte_source src(plain, 1);
        setup(src);
        std::ostringstream sink;
        host::script_runner runner(*s_, sink);
        for (const host::script_line& l : lines) {
            if (l.is_slot) {
                const host::slot_signature* sig = host::find_slot_signature(l.keyword);
                std::vector<host::arg> args = l.args;
                if (!conform_buffers(*sig, args)) continue;
                try {
                    timed_call(sig->number, args);
                } catch (const host::host_error&) {
                    // a buffer too large for the host: not a call it can make
                } catch (const pc::call_error& e) {
                    report(sig->name, e.what());
                }
                ++totals_.calls;
                check_after(sig->name);
            } else if (l.keyword == "dos" || l.keyword == "driver_entry") {
                try {
                    runner.run_line(l);
                } catch (const std::exception&) {
                }
                check_after(l.keyword);
            }
        }
        finish();
    } catch (const std::runtime_error&) {
    }
    end_episode();
}

} // namespace vuv::robust
