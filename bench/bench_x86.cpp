// The slot calls of the native benchmark on both CPUs: the native build
// behind its gates and the genuine image on the emulated 386. Besides
// time, each reports instructions per call (the emulated x86 counts every
// instruction it runs; the gate CPU its jumps, gates and returns) and the
// board's window bytes, which must be the same on both.
#include <benchmark/benchmark.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "host/rig.h"

namespace {

using vuv::host::arg;
using vuv::host::session;

vuv::host::rig_options options_for(pc::cpu_kind kind) {
    vuv::host::rig_options o;
    o.config.cpu = kind;
    return o;
}

// A rig with a session open over the whole screen, drawing in XOR mode.
struct open_rig {
    vuv::host::rig r;
    pc::machine& m = r.machine();
    session& s = r.session();
    explicit open_rig(pc::cpu_kind kind) : r(options_for(kind)) {
        s.call("drv_open", {1});
        s.call("drv_set_window", {0, 0, 1599, 1279});
        s.call("drv_set_color", {15});
        s.call("drv_set_xor_mode", {});
    }
};

struct bench_call {
    const char* name;
    std::function<void(session&)> call;
};

const bench_call calls[] = {
    {"line_diagonal", [](session& s) { s.call("drv_line", {0, 0, 1599, 1279}); }},
    {"line_horizontal", [](session& s) { s.call("drv_line", {0, 640, 1599, 640}); }},
    {"fill_rect", [](session& s) { s.call("drv_fill_rect", {100, 100, 499, 399}); }},
    {"clear_rect", [](session& s) { s.call("drv_clear_rect", {100, 100, 499, 399}); }},
    {"cell_text", [](session& s) { s.call("drv_text", {arg::text("The quick brown fox jumps over the lazy dog"), 100, 300}); }},
    {"sized_text", [](session& s) { s.call("drv_sized_text", {arg::text("The quick brown fox"), 100, 400, 3}); }},
    {"filled_circle", [](session& s) { s.call("drv_oval", {800, 640, 200, 200, 1}); }},
    {"thick_line", [](session& s) { s.call("drv_thick_line", {100, 100, 1200, 700, 15, 2}); }},
    {"capture_band", [](session& s) { s.call("drv_capture_band", {0, 80}); }},
    {"open_close", [](session& s) { s.call("drv_close", {}); s.call("drv_open", {1}); }},
    {"get_color", [](session& s) { s.call("drv_get_color", {}); }},
};

void run(benchmark::State& state, pc::cpu_kind kind, const bench_call& c) {
    open_rig r(kind);
    r.m.board.reset_counters();
    uint64_t instructions = 0;
    for (auto _ : state) {
        c.call(r.s);
        instructions += r.m.cpu.last_instructions();
    }
    const double n = static_cast<double>(state.iterations());
    const pc::board_counters& b = r.m.board.counters();
    state.counters["instructions"] = static_cast<double>(instructions) / n;
    state.counters["window_bytes"] = static_cast<double>(b.window_read_bytes + b.window_write_bytes) / n;
    state.counters["bank_selects"] = static_cast<double>(b.bank_selects) / n;
    // Stores are what Unicorn 2.0.1 makes slow (each takes its dirty-page
    // path; 2.1 does not): count one more call's, outside the timing.
    if (pc::x86_cpu* x86 = r.m.x86()) {
        uint64_t stored = 0;
        x86->set_access_check([&](uint32_t lin, bool write, uint8_t) {
            const bool window = lin >= pc::memory::window_base && lin < pc::memory::window_base + pc::memory::window_size;
            stored += write && !window;
        });
        c.call(r.s);
        x86->set_access_check({});
        state.counters["ram_bytes_stored"] = static_cast<double>(stored);
    }
}

const bool registered = [] {
    // Which emulator the x86 figures are of ("Unicorn 2.1.1 (FILE)").
    try {
        benchmark::AddCustomContext("x86_emulator", pc::x86_cpu::emulator());
    } catch (const std::exception& e) {
        benchmark::AddCustomContext("x86_emulator", e.what());
    }
    for (const bench_call& c : calls) {
        for (pc::cpu_kind kind : {pc::cpu_kind::native, pc::cpu_kind::x86}) {
            const std::string name = std::string(kind == pc::cpu_kind::x86 ? "x86/" : "native/") + c.name;
            benchmark::RegisterBenchmark(name.c_str(), [kind, &c](benchmark::State& st) { run(st, kind, c); });
        }
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
