// The run loop: each checked line in turn, a slot call with its watch,
// warnings and trace around it, or a host command.
#include <chrono>
#include <string>

#include "host/host_format.h"
#include "host/script.h"

namespace vuv::host {

// The first line that throws ends the run; the lines after it are not reached.
void script_runner::run(const std::vector<script_line>& lines) {
    for (const script_line& l : lines) run_line(l);
}

// One script_line is refilled for each line read. Progress is written after the line has run, so
// the number shown is the last line finished.
void script_runner::run(const checked_script& script) {
    using clock = std::chrono::steady_clock;
    const clock::time_point start = clock::now();
    clock::time_point shown{};
    bool showing = false;
    const unsigned total_lines = script.lines();
    script_line l;
    checked_script::reader lines(script);
    while (lines.next(l)) {
        run_line(l);
        if (opt_.progress == nullptr) continue;
        const unsigned n = l.number;
        const clock::time_point now = clock::now();
        if (now - start < std::chrono::duration<double>(opt_.progress_after)) continue;
        // The first report waits only for progress_after seconds; later ones come at least half a
        // second apart.
        if (showing && now - shown < std::chrono::milliseconds(500)) continue;
        *opt_.progress << "\rvuv: line " << n;
        if (total_lines != 0) *opt_.progress << " of " << total_lines << " (" << (100ull * n / total_lines) << "%)";
        opt_.progress->flush();
        shown = now;
        showing = true;
    }
    if (showing) *opt_.progress << "\r\x1b[K" << std::flush;
}

void script_runner::run_line(const script_line& l) {
    try {
        if (l.is_slot) return run_slot(l);
        if (l.command == nullptr) throw script_error(l.number, "unknown command " + excerpt(l.keyword));
        (this->*(l.command->run))(l);
    } catch (const script_error&) {
        // A script_error already names its line, so it passes unwrapped.
        throw;
    } catch (const std::exception& e) {
        throw script_error(l.number, e.what());
    }
}

void script_runner::run_slot(const script_line& l) {
    const slot_signature* found = l.slot != nullptr ? l.slot : find_slot_signature(l.keyword);
    if (found == nullptr) throw script_error(l.number, "unknown slot " + excerpt(l.keyword));
    const slot_signature& sig = *found;
    script_line copy;
    const script_line* line = &l;
    // trace_json reads l.slot without a null test, so such a line gets a copy with the slot filled
    // in; the caller's line stays unchanged.
    if (l.slot == nullptr) {   // a line built by hand
        copy = l;
        copy.slot = &sig;
        line = &copy;
    }
    pc::vuv_board& board = s_.machine().board;
    const bool json = opt_.trace == run_options::trace_form::json;
    const bool watch = opt_.warn || json;
    if (watch) watch_.begin_call(board);
    std::optional<driver_state_view> st;
    if (opt_.warn && state_) st = state_();
    if (opt_.warn) warn_before(*line, st);
    const bool graphics = board.graphics();
    // A copy, since the board counts on during the call: 100 window bytes before and 164 after
    // make a cost of 64.
    const pc::board_counters before = board.counters();
    const call_result r = s_.call(sig.number, l.args);
    const uint64_t window_writes = board.counters().window_write_bytes - before.window_write_bytes;
    picture_diff changed;
    if (watch) changed = watch_.end_call(board);
    if (opt_.trace == run_options::trace_form::text) trace_text(*line, r, before);
    if (json) trace_json(*line, r, before, changed);
    if ((!json || opt_.results_with_trace) && sig.has_outputs()) out_ << r.format() << "\n";
    if (opt_.warn) warn_after(*line, st, graphics, window_writes, changed);
    if (opt_.warn) note_session(*line, r);
    if (!opt_.frames_dir.empty() && window_writes > 0) frame_after_call();
    // Reached only when the call returned, so after a faulted call last_ still holds the earlier
    // result.
    last_ = r;
    last_signature_ = &sig;
}

} // namespace vuv::host
