// The traces of `vuv run --trace`: a text line or a JSON object for every
// slot call, with its arguments, results and cost to the board.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/host_format.h"
#include "host/script.h"

namespace vuv::host {

namespace {

// Text as JSON wants it: every byte a character (bytes from 0x80 read as Latin-1).
std::string latin1_to_utf8(const std::vector<uint8_t>& bytes) {
    std::string s;
    for (uint8_t b : bytes) {
        if (b < 0x80) {
            s += static_cast<char>(b);
        } else {
            s += static_cast<char>(0xC0 | (b >> 6));
            s += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return s;
}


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
    using json = nlohmann::ordered_json;
    json args = json::object();
    const std::vector<const param_desc*> in = input_params(*l.slot);
    for (size_t i = 0; i < in.size() && i < l.args.size(); ++i) {
        const arg& a = l.args[i];
        if (a.type() == arg::kind::word) args[in[i]->name] = static_cast<int16_t>(a.word());
        else if (a.type() == arg::kind::bytes) args[in[i]->name] = {{"bytes", hex_bytes(a.data())}};
        else args[in[i]->name] = latin1_to_utf8(a.data());
    }
    json results = json::object();
    results["ax"] = r.ax;
    results["dx"] = r.dx;
    for (const auto& [k, v] : r.outputs) results[k] = v;
    const pc::board_counters& now = s_.machine().board.counters();
    json j;
    j["line"] = l.number;
    j["slot"] = l.keyword;
    j["number"] = l.slot->number;
    j["args"] = std::move(args);
    j["results"] = std::move(results);
    j["removed"] = s_.machine().cpu.last_bytes_removed();
    if (s_.machine().cpu.kind() == pc::cpu_kind::x86) j["instructions"] = s_.machine().cpu.last_instructions();
    j["cost"] = {{"port_reads", now.port_reads - before.port_reads},
                 {"port_writes", now.port_writes - before.port_writes},
                 {"bank_selects", now.bank_selects - before.bank_selects},
                 {"window_read_bytes", now.window_read_bytes - before.window_read_bytes},
                 {"window_write_bytes", now.window_write_bytes - before.window_write_bytes}};
    json box = nullptr;
    if (changed.differing > 0) box = {changed.min_x, changed.min_y, changed.max_x, changed.max_y};
    j["changed"] = {{"pixels", changed.differing}, {"box", box}};
    out_ << j.dump() << "\n";
}

} // namespace vuv::host
