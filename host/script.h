// Host scripts: one slot call or host command a line. The whole script is
// parsed before anything runs, so a bad line changes nothing.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "host/session.h"

namespace vuv::host {

class script_error : public std::runtime_error {
public:
    script_error(unsigned line, const std::string& what) : std::runtime_error(what), line_(line) {}
    unsigned line() const { return line_; }

private:
    unsigned line_;
};

struct script_line {
    unsigned number = 0;
    std::string keyword;                    // slot name or host command word
    std::vector<std::string> words;         // further bare words (host commands)
    std::vector<arg> args;                  // slot arguments
    std::vector<uint32_t> numbers;          // host command numbers (not cut to 16 bits)
    bool is_slot = false;
};

// Parses a whole script; throws script_error for the first bad line.
std::vector<script_line> parse_script(std::istream& in);

struct run_options {
    // Writes the visible screen as a greyscale PNG (grey 17 x v).
    std::string png_path;
};

class script_runner {
public:
    script_runner(session& s, std::ostream& out) : s_(s), out_(out) {}
    // Runs parsed lines; throws script_error (with its line) on the first failure.
    void run(const std::vector<script_line>& lines);
    void run_line(const script_line& line);
    // With tracing on, every slot call also prints a line: its arguments,
    // the registers it returned, the bytes it removed and what it cost the
    // board (port accesses, bank selections, window bytes).
    void set_trace(bool on) { trace_ = on; }

private:
    void trace_call(const script_line& line, const slot_spec& sig, const call_result& r,
                    const pc::board_counters& before);
    void host_command(const script_line& line);
    void handshake(const script_line& line);
    uint16_t work_segment();

    session& s_;
    std::ostream& out_;
    // What the last slot call gave back, for `expect result`.
    call_result last_;
    const slot_spec* last_spec_ = nullptr;
    bool trace_ = false;
};

// Helpers shared with the command line.
void write_png(const pc::vuv_board& board, const std::string& path);
void write_pixel_dump(const pc::vuv_board& board, std::ostream& out);
void write_stats(const pc::vuv_board& board, std::ostream& out);

} // namespace vuv::host
