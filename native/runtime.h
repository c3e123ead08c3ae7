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

private:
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
};
door_context& current_door();

} // namespace vuv::native
