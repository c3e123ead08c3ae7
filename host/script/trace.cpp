// The traces of `vuv run --trace`: a text line or a JSON object for every
// slot call, with its arguments, results and cost to the board.
#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_format.h"
#include "host/script.h"

namespace vuv::host {

namespace {

// A trace line's JSON, written as it goes: there is a line for every call,
// so no document is built for it. It gives what nlohmann's dump() gives of
// the same object, byte for byte: no spaces, text as UTF-8, the short
// escapes where JSON has them and \u00xx (lower-case hex) for the other
// control characters. The punctuation and the fixed names come as
// fragments, written whole.
class json_writer {
public:
    explicit json_writer(std::string& storage) : s_(storage) {
        if (s_.size() < 1024) s_.resize(1024);
        p_ = s_.data();
        end_ = p_ + s_.size();
    }
    // What has been written.
    std::string_view written() const { return {s_.data(), static_cast<size_t>(p_ - s_.data())}; }
    // The punctuation and names, of a length the compiler knows.
    template <size_t N>
    [[gnu::always_inline]] json_writer& raw(const char (&fragment)[N]) {
        put(fragment, N - 1);
        return *this;
    }
    json_writer& raw(std::string_view fragment) {
        put(fragment.data(), fragment.size());
        return *this;
    }
    json_writer& number(uint64_t v) {
        // Two digits a division: the trace is mostly numbers.
        static constexpr char pairs[] =
            "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
            "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
            "8081828384858687888990919293949596979899";
        char buf[20];
        char* e = buf + sizeof buf;
        char* b = e;
        while (v >= 100) {
            const auto two = static_cast<unsigned>(v % 100);
            v /= 100;
            b -= 2;
            std::memcpy(b, pairs + 2 * two, 2);
        }
        if (v >= 10) {
            b -= 2;
            std::memcpy(b, pairs + 2 * v, 2);
        } else {
            *--b = static_cast<char>('0' + v);
        }
        put(b, static_cast<size_t>(e - b));
        return *this;
    }
    json_writer& number(int64_t v) {
        if (v >= 0) return number(static_cast<uint64_t>(v));
        put('-');
        return number(0 - static_cast<uint64_t>(v));
    }
    // Text that is already UTF-8, quoted.
    json_writer& text(std::string_view t) {
        put('"');
        size_t plain = 0;   // the plain stretches whole, the bytes JSON escapes one by one
        for (size_t i = 0; i < t.size(); ++i) {
            const auto b = static_cast<uint8_t>(t[i]);
            if (!escaped(b)) continue;
            put(t.data() + plain, i - plain);
            escape(b);
            plain = i + 1;
        }
        put(t.data() + plain, t.size() - plain);
        put('"');
        return *this;
    }
    // Bytes as quoted text, every byte a character (bytes from 0x80 read as
    // Latin-1).
    json_writer& latin1(const std::vector<uint8_t>& bytes) {
        put('"');
        for (uint8_t b : bytes) {
            if (b >= 0x80) {
                put(static_cast<char>(0xC0 | (b >> 6)));
                put(static_cast<char>(0x80 | (b & 0x3F)));
            } else if (escaped(b)) {
                escape(b);
            } else {
                put(static_cast<char>(b));
            }
        }
        put('"');
        return *this;
    }
    // Bytes in quoted hex, two digits each.
    json_writer& hex(const std::vector<uint8_t>& bytes) {
        static const char digits[] = "0123456789ABCDEF";
        put('"');
        for (uint8_t b : bytes) {
            put(digits[b >> 4]);
            put(digits[b & 15]);
        }
        put('"');
        return *this;
    }

private:
    static bool escaped(uint8_t b) { return b < 0x20 || b == '"' || b == '\\'; }
    void escape(uint8_t b) {
        switch (b) {
        case '"': raw("\\\""); return;
        case '\\': raw("\\\\"); return;
        case '\b': raw("\\b"); return;
        case '\f': raw("\\f"); return;
        case '\n': raw("\\n"); return;
        case '\r': raw("\\r"); return;
        case '\t': raw("\\t"); return;
        default: break;
        }
        static const char digits[] = "0123456789abcdef";
        raw("\\u00");
        put(digits[b >> 4]);
        put(digits[b & 15]);
    }
    // The line is written in place in the storage, which keeps its size
    // from line to line: a fragment costs a copy, not a call.
    [[gnu::always_inline]] void room(size_t n) {
        if (static_cast<size_t>(end_ - p_) < n) [[unlikely]] {
            grow(n);
        }
    }
    [[gnu::always_inline]] void put(const char* d, size_t n) {
        room(n);
        std::memcpy(p_, d, n);
        p_ += n;
    }
    [[gnu::always_inline]] void put(char c) {
        room(1);
        *p_++ = c;
    }

    [[gnu::noinline]] void grow(size_t n) {
        const size_t at = static_cast<size_t>(p_ - s_.data());
        s_.resize(std::max(2 * s_.size(), at + n));
        p_ = s_.data() + at;
        end_ = s_.data() + s_.size();
    }

    std::string& s_;
    char* p_;
    char* end_;
};

} // namespace

void script_runner::trace_text(const script_line& l, const call_result& r, const pc::board_counters& before) {
    std::string args;
    for (const arg& a : l.args) {
        if (!args.empty()) args += ", ";
        if (a.type() == arg::kind::word) {
            args += std::to_string(static_cast<int16_t>(a.word()));
        } else if (a.type() == arg::kind::text) {
            args += script_literal(a.data());
        } else {
            args += "bytes[" + std::to_string(a.data().size()) + "]";
        }
    }
    const pc::board_counters& now = s_.machine().board.counters();
    out_ << "trace: line " << l.number << ": " << l.keyword << "(" << args << ") ax=0x" << hex4(r.ax) << " dx=0x"
         << hex4(r.dx) << " removed=" << s_.machine().cpu.last_bytes_removed()
         << " ports=" << (now.port_reads - before.port_reads) << "r/" << (now.port_writes - before.port_writes)
         << "w banks=" << (now.bank_selects - before.bank_selects)
         << " window=" << (now.window_read_bytes - before.window_read_bytes) << "r/"
         << (now.window_write_bytes - before.window_write_bytes) << "w";
    // Only the emulated 386 runs the driver's own instructions; the gate
    // interpreter's steps say nothing about the driver.
    if (s_.machine().cpu.kind() == pc::cpu_kind::x86) out_ << " instructions=" << s_.machine().cpu.last_instructions();
    out_ << "\n";
}

void script_runner::trace_json(const script_line& l, const call_result& r, const pc::board_counters& before,
                               const picture_diff& changed) {
    json_writer j(json_);
    j.raw("{\"line\":").number(uint64_t{l.number}).raw(",\"slot\":").text(l.keyword);
    j.raw(",\"number\":").number(uint64_t{l.slot->number}).raw(",\"args\":{");
    // A name given twice keeps its first place and takes the last value,
    // as in a JSON object built by name.
    std::vector<const param_desc*>& in = json_inputs_;
    in.clear();
    for (const param_desc& p : l.slot->params)
        if (caller_supplies(p.kind)) in.push_back(&p);
    const size_t n = std::min(in.size(), l.args.size());
    for (size_t i = 0; i < n; ++i) {
        const std::string_view name = in[i]->name;
        size_t last = i;
        bool seen = false;
        for (size_t k = 0; k < n; ++k) {
            if (k != i && name == in[k]->name) {
                seen |= k < i;
                last = std::max(last, k);
            }
        }
        if (seen) continue;
        const arg& a = l.args[last];
        j.raw(i == 0 ? "" : ",").text(name).raw(":");
        if (a.type() == arg::kind::word) j.number(int64_t{static_cast<int16_t>(a.word())});
        else if (a.type() == arg::kind::bytes) j.raw("{\"bytes\":").hex(a.data()).raw("}");
        else j.latin1(a.data());
    }
    // AX and DX first; an output of the same name takes their place.
    const auto value = [&](std::string_view name, uint16_t v) {
        for (size_t k = r.outputs.size(); k-- > 0;)
            if (r.outputs[k].first == name) return uint64_t{r.outputs[k].second};
        return uint64_t{v};
    };
    j.raw("},\"results\":{\"ax\":").number(value("ax", r.ax)).raw(",\"dx\":").number(value("dx", r.dx));
    for (size_t i = 0; i < r.outputs.size(); ++i) {
        const std::string& name = r.outputs[i].first;
        bool seen = name == "ax" || name == "dx";
        for (size_t k = 0; k < i && !seen; ++k) seen = r.outputs[k].first == name;
        if (!seen) j.raw(",").text(name).raw(":").number(value(name, 0));
    }
    j.raw("},\"removed\":").number(uint64_t{s_.machine().cpu.last_bytes_removed()});
    if (s_.machine().cpu.kind() == pc::cpu_kind::x86)
        j.raw(",\"instructions\":").number(s_.machine().cpu.last_instructions());
    const pc::board_counters& now = s_.machine().board.counters();
    j.raw(",\"cost\":{\"port_reads\":").number(now.port_reads - before.port_reads);
    j.raw(",\"port_writes\":").number(now.port_writes - before.port_writes);
    j.raw(",\"bank_selects\":").number(now.bank_selects - before.bank_selects);
    j.raw(",\"window_read_bytes\":").number(now.window_read_bytes - before.window_read_bytes);
    j.raw(",\"window_write_bytes\":").number(now.window_write_bytes - before.window_write_bytes);
    j.raw("},\"changed\":{\"pixels\":").number(changed.differing).raw(",\"box\":");
    if (changed.differing > 0) {
        j.raw("[").number(uint64_t{changed.min_x}).raw(",").number(uint64_t{changed.min_y});
        j.raw(",").number(uint64_t{changed.max_x}).raw(",").number(uint64_t{changed.max_y}).raw("]");
    } else {
        j.raw("null");
    }
    j.raw("}}\n");
    const std::string_view line = j.written();
    out_.write(line.data(), static_cast<std::streamsize>(line.size()));
}

} // namespace vuv::host
