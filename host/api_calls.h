// What the installable session adds around the host's slot call: calls
// made through the script runner when a warning or trace handler wants
// what `vuv run --warn` and `--trace=json` give.
#pragma once
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/driver_state.h"
#include "host/script.h"
#include "host/session.h"
#include "vuv/session.h"

namespace vuv::detail {

// Runs one call through the script runner and keeps its warnings and its
// JSON trace line for the handlers. They are handed over by deliver(),
// once the call has left the driver, so that a handler may call again.
class call_diagnostics {
public:
    call_diagnostics(host::session& s, host::driver_state_reader state);
    void on_warning(line_handler h);
    void on_trace(line_handler h);
    bool active() const { return bool(warning_) || bool(trace_); }
    call_result call(const host::slot_signature& sig, const std::vector<arg>& args);
    void deliver();

private:
    void configure();
    void keep();
    host::script_runner runner_;
    std::ostringstream out_, warnings_;
    line_handler warning_, trace_;
    std::vector<std::string> pending_warnings_, pending_trace_;
    unsigned calls_ = 0;
};

} // namespace vuv::detail
