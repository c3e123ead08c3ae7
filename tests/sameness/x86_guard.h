// The write guard of the torture runs, for the genuine image on the
// emulated x86: the same ranges as the native build's guard (the window,
// the DOS blocks the driver holds, its own data, the host bytes its output
// pointers name), checked on every byte the emulated code reads or writes.
// The genuine image's entry stubs also use the host's stack, below the
// arguments, as a far call may.
#pragma once
#include <cstdint>
#include <vector>

#include "host/session.h"
#include "native/runtime.h"
#include "pc/machine.h"

namespace vuv::sameness {

class x86_guard : public host::call_observer {
public:
    // Bytes of the host's stack below its SP that a call may use.
    static constexpr uint16_t host_stack_room = 256;

    // Attaches to the machine's emulated CPU and becomes the session's observer.
    x86_guard(pc::machine& m, host::session& s);
    ~x86_guard() override;

    void before_call(unsigned slot, const std::vector<host::host_range>& outputs,
                     const std::vector<host::host_range>& inputs) override;
    void after_call(unsigned slot) override;

    native::write_guard guard;

private:
    pc::machine& m_;
    host::session& s_;
    int slot_ = -1;
    bool in_call_ = false;
};

} // namespace vuv::sameness
