// Speed of typical slot calls, host call to frame buffer. Besides time, each
// benchmark reports the board's cost model per call: bank selections,
// window bytes and all bus operations (port accesses and window bytes),
// which are what a real ISA board makes slow.
#include <benchmark/benchmark.h>

#include <memory>

#include "host/rig.h"

namespace {

// A rig with a session open over the whole screen, drawing in XOR mode.
struct open_rig {
    vuv::host::rig r;
    pc::machine& m = r.machine();
    vuv::host::session& s = r.session();
    open_rig() {
        s.call("drv_open", {1});
        s.call("drv_set_window", {0, 0, 1599, 1279});
        s.call("drv_set_color", {15});
        s.call("drv_set_xor_mode", {});
    }
};

void report(benchmark::State& state, open_rig& r) {
    const pc::board_counters& c = r.m.board.counters();
    const double n = static_cast<double>(state.iterations());
    state.counters["bank_selects"] = static_cast<double>(c.bank_selects) / n;
    state.counters["window_bytes"] = static_cast<double>(c.window_read_bytes + c.window_write_bytes) / n;
    const double bus = static_cast<double>(c.port_reads + c.port_writes + c.window_read_bytes + c.window_write_bytes);
    state.counters["bus_ops"] = bus / n;
    // Time per bus operation, the figure the simulated PC is judged by.
    state.counters["s_per_bus_op"] = benchmark::Counter(bus, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <typename F>
void run(benchmark::State& state, F&& call) {
    open_rig r;
    r.m.board.reset_counters();
    for (auto _ : state) call(r.s);
    report(state, r);
}

void bm_line_diagonal(benchmark::State& state) {
    run(state, [](vuv::host::session& s) { s.call("drv_line", {0, 0, 1599, 1279}); });
}
void bm_line_horizontal(benchmark::State& state) {
    run(state, [](vuv::host::session& s) { s.call("drv_line", {0, 640, 1599, 640}); });
}
void bm_fill_rect(benchmark::State& state) {
    run(state, [](vuv::host::session& s) { s.call("drv_fill_rect", {100, 100, 499, 399}); });
}
void bm_clear_rect(benchmark::State& state) {
    run(state, [](vuv::host::session& s) { s.call("drv_clear_rect", {100, 100, 499, 399}); });
}
void bm_cell_text(benchmark::State& state) {
    run(state, [](vuv::host::session& s) {
        s.call("drv_text", {vuv::host::arg::text("The quick brown fox jumps over the lazy dog"), 100, 300});
    });
}
void bm_sized_text(benchmark::State& state) {
    run(state, [](vuv::host::session& s) {
        s.call("drv_sized_text", {vuv::host::arg::text("The quick brown fox"), 100, 400, 3});
    });
}
void bm_filled_circle(benchmark::State& state) {
    run(state, [](vuv::host::session& s) { s.call("drv_oval", {800, 640, 200, 200, 1}); });
}
void bm_thick_line(benchmark::State& state) {
    run(state, [](vuv::host::session& s) { s.call("drv_thick_line", {100, 100, 1200, 700, 15, 2}); });
}
void bm_capture_band(benchmark::State& state) {
    run(state, [](vuv::host::session& s) { s.call("drv_capture_band", {0, 80}); });
}
void bm_open_close(benchmark::State& state) {
    run(state, [](vuv::host::session& s) {
        s.call("drv_close", {});
        s.call("drv_open", {1});
    });
}

BENCHMARK(bm_line_diagonal);
BENCHMARK(bm_line_horizontal);
BENCHMARK(bm_fill_rect);
BENCHMARK(bm_clear_rect);
BENCHMARK(bm_cell_text);
BENCHMARK(bm_sized_text);
BENCHMARK(bm_filled_circle);
BENCHMARK(bm_thick_line);
BENCHMARK(bm_capture_band);
BENCHMARK(bm_open_close);

} // namespace

BENCHMARK_MAIN();
