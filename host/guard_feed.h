// Tells a runtime's write guard, call by call, the host bytes each slot
// call may write (its output pointers) and read (the buffers passed), as
// the host session describes them. It lives with the host, whose session
// it observes; the guard it feeds is the native runtime's (and keeps that
// namespace).
#pragma once
#include <vector>

#include "host/session.h"
#include "native/write_guard.h"

namespace vuv::native {

class guard_feed : public host::call_observer {
public:
    explicit guard_feed(write_guard& g) : g_(g) {}
    void before_call(unsigned, const std::vector<host::host_range>& outputs,
                     const std::vector<host::host_range>& inputs) override {
        g_.set_call_outputs(outputs);
        g_.set_call_inputs(inputs);
    }
    void after_call(unsigned) override {
        g_.set_call_outputs({});
        g_.set_call_inputs({});
    }

private:
    write_guard& g_;
};

} // namespace vuv::native
