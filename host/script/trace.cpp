// The traces of `vuv run --trace`: a text line or a JSON object for every
// slot call, with its arguments, results and cost to the board.
#include <cstdio>
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_format.h"
#include "host/script.h"

namespace vuv::host {

namespace {

// One JSON object a line, written as it goes: a trace line is small and
// there is one for every call, so no document is built for it. It writes
// what nlohmann's dump() would of the same object, byte for byte: no
// spaces, text as UTF-8, the short escapes where JSON has them and
// \u00xx (lower-case hex) for the other control characters.
class json_line {
public:
    explicit json_line(std::string& out) : s_(out) { s_.clear(); }
    json_line& open() { return put('{'); }
    json_line& close() {
        first_ = false;
        return put('}');
    }
    json_line& open_array() { return put('['); }
    json_line& close_array() {
        first_ = false;
        return put(']');
    }
    json_line& key(std::string_view k) {
        text(k);
        s_ += ':';
        first_ = true;
        return *this;
    }
    json_line& number(uint64_t v) {
        comma();
        char buf[24];
        char* e = buf + sizeof buf;
        do *--e = static_cast<char>('0' + v % 10);
        while ((v /= 10) != 0);
        s_.append(e, buf + sizeof buf);
        return *this;
    }
    json_line& number(int64_t v) {
        if (v >= 0) return number(static_cast<uint64_t>(v));
        comma();
        s_ += '-';
        first_ = true;
        return number(0 - static_cast<uint64_t>(v));
    }
    json_line& null() {
        comma();
        s_ += "null";
        return *this;
    }
    // Text that is already UTF-8.
    json_line& text(std::string_view t) {
        comma();
        s_ += '"';
        // The plain stretches whole, the bytes JSON escapes one by one.
        size_t plain = 0;
        for (size_t i = 0; i < t.size(); ++i) {
            const auto b = static_cast<uint8_t>(t[i]);
            if (b >= 0x20 && b != '"' && b != '\\') continue;
            s_.append(t.data() + plain, i - plain);
            escape(b);
            plain = i + 1;
        }
        s_.append(t.data() + plain, t.size() - plain);
        s_ += '"';
        return *this;
    }
    // Bytes as text, every byte a character (bytes from 0x80 read as
    // Latin-1).
    json_line& latin1(const std::vector<uint8_t>& bytes) {
        comma();
        s_ += '"';
        for (uint8_t b : bytes) {
            if (b < 0x80) {
                escape(b);
            } else {
                s_ += static_cast<char>(0xC0 | (b >> 6));
                s_ += static_cast<char>(0x80 | (b & 0x3F));
            }
        }
        s_ += '"';
        return *this;
    }
    // Bytes in hex, two digits each.
    json_line& hex(const std::vector<uint8_t>& bytes) {
        static const char digits[] = "0123456789ABCDEF";
        comma();
        s_ += '"';
        for (uint8_t b : bytes) {
            s_ += digits[b >> 4];
            s_ += digits[b & 15];
        }
        s_ += '"';
        return *this;
    }

private:
    // A value or key after the first of its object or array.
    void comma() {
        if (!first_) s_ += ',';
        first_ = false;
    }
    json_line& put(char c) {
        if (c == '{' || c == '[') {
            comma();
            s_ += c;
            first_ = true;
        } else {
            s_ += c;
        }
        return *this;
    }
    void escape(uint8_t b) {
        switch (b) {
        case '"': s_ += "\\\""; return;
        case '\\': s_ += "\\\\"; return;
        case '\b': s_ += "\\b"; return;
        case '\f': s_ += "\\f"; return;
        case '\n': s_ += "\\n"; return;
        case '\r': s_ += "\\r"; return;
        case '\t': s_ += "\\t"; return;
        default: break;
        }
        if (b >= 0x20) {
            s_ += static_cast<char>(b);
            return;
        }
        static const char digits[] = "0123456789abcdef";
        s_ += "\\u00";
        s_ += digits[b >> 4];
        s_ += digits[b & 15];
    }

    std::string& s_;
    bool first_ = true;   // nothing written yet in the object or array being written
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
    json_line j(json_);
    j.open().key("line").number(uint64_t{l.number}).key("slot").text(l.keyword);
    j.key("number").number(uint64_t{l.slot->number});
    // A name given twice keeps its first place and takes the last value,
    // as in a JSON object built by name.
    std::vector<const param_desc*>& in = json_inputs_;
    in.clear();
    for (const param_desc& p : l.slot->params)
        if (caller_supplies(p.kind)) in.push_back(&p);
    const size_t n = std::min(in.size(), l.args.size());
    const auto last_of = [&](size_t i) {
        size_t at = i;
        for (size_t k = i + 1; k < n; ++k)
            if (std::string_view(in[k]->name) == in[i]->name) at = k;
        return at;
    };
    const auto seen_before = [&](size_t i) {
        for (size_t k = 0; k < i; ++k)
            if (std::string_view(in[k]->name) == in[i]->name) return true;
        return false;
    };
    j.key("args").open();
    for (size_t i = 0; i < n; ++i) {
        if (seen_before(i)) continue;
        const arg& a = l.args[last_of(i)];
        j.key(in[i]->name);
        if (a.type() == arg::kind::word) j.number(int64_t{static_cast<int16_t>(a.word())});
        else if (a.type() == arg::kind::bytes) j.open().key("bytes").hex(a.data()).close();
        else j.latin1(a.data());
    }
    j.close();
    j.key("results").open();
    const auto result = [&](std::string_view name, uint16_t v) {
        // "ax" and "dx" come first; an output of the same name takes their
        // place.
        for (size_t k = r.outputs.size(); k-- > 0;)
            if (r.outputs[k].first == name) return j.key(name).number(uint64_t{r.outputs[k].second});
        return j.key(name).number(uint64_t{v});
    };
    result("ax", r.ax);
    result("dx", r.dx);
    for (size_t i = 0; i < r.outputs.size(); ++i) {
        const std::string& name = r.outputs[i].first;
        bool seen = name == "ax" || name == "dx";
        for (size_t k = 0; k < i && !seen; ++k) seen = r.outputs[k].first == name;
        if (!seen) result(name, r.outputs[i].second);
    }
    j.close();
    j.key("removed").number(uint64_t{s_.machine().cpu.last_bytes_removed()});
    if (s_.machine().cpu.kind() == pc::cpu_kind::x86) j.key("instructions").number(s_.machine().cpu.last_instructions());
    const pc::board_counters& now = s_.machine().board.counters();
    j.key("cost").open();
    j.key("port_reads").number(now.port_reads - before.port_reads);
    j.key("port_writes").number(now.port_writes - before.port_writes);
    j.key("bank_selects").number(now.bank_selects - before.bank_selects);
    j.key("window_read_bytes").number(now.window_read_bytes - before.window_read_bytes);
    j.key("window_write_bytes").number(now.window_write_bytes - before.window_write_bytes);
    j.close();
    j.key("changed").open().key("pixels").number(changed.differing).key("box");
    if (changed.differing > 0) {
        j.open_array().number(uint64_t{changed.min_x}).number(uint64_t{changed.min_y});
        j.number(uint64_t{changed.max_x}).number(uint64_t{changed.max_y}).close_array();
    } else {
        j.null();
    }
    j.close().close();
    json_ += '\n';
    out_ << json_;
}

} // namespace vuv::host
