// Two PCs driven in lockstep: one carries the native build on the gate
// CPU, the other the genuine real-mode image on the emulated x86. After
// every script line both are compared in everything a host or a user can
// observe (the drawing state `print state` shows and the warnings of
// `--warn` among them), and the first difference is named.
#pragma once
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/driver_state.h"
#include "host/rig.h"
#include "host/script.h"
#include "tests/sameness/x86_guard.h"

namespace vuv::sameness {

struct side {
    std::string name;   // "native", "x86"
    std::unique_ptr<host::rig> rig;
    // The rig's parts.
    pc::machine* m = nullptr;
    native::runtime* rt = nullptr;
    host::session* s = nullptr;
    std::unique_ptr<x86_guard> guard;
    std::ostringstream out;
    std::unique_ptr<host::script_runner> runner;
    host::driver_state_reader state;   // the drawing state, as `print state` reads it
    std::string error;   // what the last line threw, empty if nothing
    // Board counters at the last comparison, to see whether the window was
    // written since.
    uint64_t window_writes_seen = ~uint64_t{0};
};

struct twin_options {
    pc::machine_config config;
    // Both images: empty for the one each CPU's session takes by default.
    std::vector<uint8_t> native_image, x86_image;
    // Torture runs: both sides under their write guards, DOS and BIOS strict.
    bool guarded = false;
    uint64_t x86_step_bound = pc::x86_cpu::default_step_bound;
    // The warnings of `--warn` into the script output, which is compared.
    // They read the drawing state through each side's reader. The runner's
    // picture watch then takes the board's port trace for its own and
    // switches it off after each call, so the port-by-port comparison sees
    // nothing (the board's counters are still compared).
    bool warn = false;
    // The board's port trace, compared port by port. Off, each side
    // reaches its board the short way a plain run takes (the native door's
    // fast view, the emulated CPU's straight calls), which the trace
    // turns aside; the counters are still compared.
    bool port_trace = true;
};

class twin {
public:
    explicit twin(const twin_options& opt);

    // The handshake on both sides; the first difference after it, or "".
    std::string handshake(uint16_t magic = 0xA55A);
    // One script line on both sides; the first difference after it, or "".
    // A `png` line is skipped (the picture is compared anyway).
    std::string run(const host::script_line& line);
    // Every line in order; stops at the first difference and names it with
    // its line ("line 12 (drv_line): plane byte ...").
    std::string run_script(const std::vector<host::script_line>& lines);

    // Everything observable, compared now; "" when both agree.
    std::string compare();

    // Accesses outside a call's memory seen by either side's guard.
    std::vector<std::string> findings();

    side& native_side() { return a_; }
    side& x86_side() { return b_; }
    uint64_t x86_instructions() const { return x86_instructions_; }

private:
    void build(side& sd, pc::cpu_kind kind, const std::vector<uint8_t>& image, const twin_options& opt);
    std::string compare_board();
    std::string compare_memory();
    std::string compare_state();

    side a_, b_;
    uint64_t x86_instructions_ = 0;
    // Both sides run the images this build makes, whose state both readers know.
    bool own_images_ = false;
};

// The machine an example asks for on its first line ("# options: --no-board");
// throws std::runtime_error for an option it does not know.
pc::machine_config example_config(const std::string& script_text);

// A script line's words, for messages: "drv_line 0 0 10 10".
std::string describe(const host::script_line& line);

} // namespace vuv::sameness
