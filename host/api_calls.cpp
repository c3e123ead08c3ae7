#include "host/api_calls.h"

#include "host/host_format.h"

namespace vuv::detail {

namespace {

// Every line of `text`, less the prefix up to `after` (when present), goes
// to `to`; the stream is emptied.
void take_lines(std::ostringstream& text, std::vector<std::string>& to, const std::string& after) {
    const std::string all = text.str();
    text.str("");
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(at, end - at);
        const size_t cut = after.empty() ? std::string::npos : line.find(after);
        if (cut != std::string::npos) line.erase(0, cut + after.size());
        if (!line.empty()) to.push_back(std::move(line));
        at = end + 1;
    }
}

} // namespace

call_diagnostics::call_diagnostics(host::session& s, host::driver_state_reader state) : runner_(s, out_) {
    runner_.set_state_reader(std::move(state));
}

void call_diagnostics::configure() {
    host::run_options o;
    o.script_name = "call";
    o.warn = bool(warning_);
    o.warnings = &warnings_;
    o.trace = trace_ ? host::run_options::trace_form::json : host::run_options::trace_form::off;
    runner_.set_options(o);
}

void call_diagnostics::on_warning(line_handler h) {
    warning_ = std::move(h);
    configure();
}

void call_diagnostics::on_trace(line_handler h) {
    trace_ = std::move(h);
    configure();
}

call_result call_diagnostics::call(const host::slot_signature& sig, const std::vector<arg>& args) {
    host::script_line l;
    l.number = ++calls_;
    l.keyword = sig.name;
    l.is_slot = true;
    l.slot = &sig;
    l.args = args;
    out_.str("");
    warnings_.str("");
    try {
        runner_.run_line(l);
    } catch (const host::script_error& e) {
        // The arguments were checked before: what is left is the driver's.
        keep();
        throw error(e.what(), error::kind::driver);
    }
    keep();
    return runner_.last_result();
}

void call_diagnostics::keep() {
    if (warning_) take_lines(warnings_, pending_warnings_, "warning: ");
    // Without a trace the runner prints a call's outputs, which the result carries.
    if (trace_) take_lines(out_, pending_trace_, "");
    warnings_.str("");
    out_.str("");
}

void call_diagnostics::deliver() {
    // Taken first: a handler that calls again adds to the next delivery.
    const std::vector<std::string> warnings = std::move(pending_warnings_), trace = std::move(pending_trace_);
    pending_warnings_.clear();
    pending_trace_.clear();
    // Copies, so that a handler that replaces a handler does not destroy the one running.
    const line_handler on_warning = warning_, on_trace = trace_;
    for (const std::string& w : warnings) if (on_warning) on_warning(w);
    for (const std::string& t : trace) if (on_trace) on_trace(t);
}

} // namespace vuv::detail
