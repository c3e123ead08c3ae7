// The native code behind the image's gates. In the native build each entry
// point of the dispatch table is a gate naming a routine; this runtime runs
// that routine against the driver instance of the loaded image, with the
// arguments read from the host's stack and the driver's door (driver/hw.h)
// wired to this machine for the length of the call.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "driver/driver.h"
#include "pc/cpu.h"
#include "pc/machine.h"

namespace vuv::native {

// What the door carried during the last call (the cost of the call in
// door operations, for the hang guard and for the curious).
struct door_stats {
    uint64_t operations = 0;       // port accesses, memory accesses, block items
    uint64_t spin_iterations = 0;  // empty-loop turns requested
    uint64_t interrupts = 0;
};

// Where a slot may write: the board's window, the DOS blocks the driver has
// allocated, its static data, and exactly the host bytes its output
// pointers name. It may read those and the host buffers passed to it.
// Anything else is a finding, and the access is not carried out.
struct write_finding {
    int slot;              // -1 for the handshake
    uint32_t address;      // linear
    uint8_t value;
    bool read = false;     // a read outside what the call may read
};

class write_guard {
public:
    void enable(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }
    // [begin, end) linear ranges the next call may write besides its own.
    void set_call_outputs(std::vector<std::pair<uint32_t, uint32_t>> ranges) { outputs_ = std::move(ranges); }
    // [begin, end) ranges of host buffers the next call may read.
    void set_call_inputs(std::vector<std::pair<uint32_t, uint32_t>> ranges) { inputs_ = std::move(ranges); }
    // The driver's own static data (its data segment in the image).
    void set_static_data(uint32_t begin, uint32_t end) { static_ = {begin, end}; }
    void note_block(uint16_t seg, uint16_t paragraphs);
    void drop_block(uint16_t seg);
    bool allowed(uint32_t lin) const;
    bool readable(uint32_t lin) const;
    // Blocks the driver holds now (segment, paragraphs).
    const std::vector<std::pair<uint16_t, uint16_t>>& blocks() const { return blocks_; }

    std::vector<write_finding> findings;

private:
    bool enabled_ = false;
    std::vector<std::pair<uint32_t, uint32_t>> outputs_;
    std::vector<std::pair<uint32_t, uint32_t>> inputs_;
    std::vector<std::pair<uint16_t, uint16_t>> blocks_;
    std::pair<uint32_t, uint32_t> static_{0, 0};
};

class runtime : public pc::gate_handler {
public:
    // Becomes the machine CPU's gate handler.
    explicit runtime(pc::machine& m);
    ~runtime() override;
    runtime(const runtime&) = delete;
    runtime& operator=(const runtime&) = delete;

    void run_gate(uint16_t id, pc::cpu& c) override;

    // The driver instance of the image loaded at code segment `cs`, if one
    // of its routines has run since it was loaded.
    vuv::driver* instance_at(uint16_t cs);

    const door_stats& last_call() const { return last_; }
    const door_stats& total() const { return total_; }

    // Bound on door operations per call; a call that needs more is stopped
    // and reported as hung (0: no bound).
    void set_operation_budget(uint64_t ops) { budget_ = ops; }

    write_guard& guard() { return guard_; }

private:
    write_guard guard_;
    pc::machine& m_;
    std::vector<std::unique_ptr<vuv::driver>> drivers_;
    door_stats last_, total_;
    uint64_t budget_ = 0;
};

// For the door's implementation: the machine and statistics of the call in
// progress (null between calls).
struct door_context {
    pc::machine* machine = nullptr;
    door_stats* stats = nullptr;
    uint64_t budget = 0;
    write_guard* guard = nullptr;
    int slot = -1;
};
door_context& current_door();

} // namespace vuv::native
