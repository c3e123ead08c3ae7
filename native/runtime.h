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
#include "native/door.h"
#include "native/write_guard.h"
#include "pc/cpu.h"
#include "pc/machine.h"

namespace vuv::native {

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
    // The runtime's own bookkeeping, kept out of memory a host can reach:
    // one instance per code segment, with the DOS allocation that held the
    // image when it was made. A block allocated anew there (a fresh load)
    // gets a fresh instance, whose static data starts as in the file.
    struct instance {
        uint16_t code_seg;
        uint32_t load;
        std::unique_ptr<vuv::driver> d;
    };
    instance* find_instance(uint16_t cs);
    std::vector<instance> instances_;
    door_stats last_, total_;
    uint64_t budget_ = 0;
};

} // namespace vuv::native
