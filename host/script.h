// Host scripts: one slot call or host command a line. Nothing runs before
// the whole script has been checked, so a bad line changes nothing; the
// check reads the script line by line and keeps each line that does
// something in a compact packed form, which the run reads without parsing
// the script again.
#pragma once
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/driver_state.h"
#include "host/picture_check.h"
#include "host/png.h"
#include "host/session.h"

namespace vuv::host {

class script_error : public std::runtime_error {
public:
    script_error(unsigned line, const std::string& what) : std::runtime_error(what), line_(line) {}
    unsigned line() const { return line_; }

private:
    unsigned line_;
};

// The longest script line read: the longest a line can need (a buffer
// literal of 65,504 bytes written as \xHH escapes is 262,016 bytes) with
// room to spare. A longer line is refused with its number, so input with no
// line ends (a binary file, /dev/zero) is never read without end.
constexpr size_t max_line_bytes = size_t{1} << 20;

struct script_line;
class script_runner;

// What a host command's argument is.
// A number is refused when the parser reads it if it lies outside the
// range its command can use, never wrapped into it.
enum class command_param {
    word,     // -32768..65535, a word as a slot takes one
    u16,      // 0..65535: a segment, an offset, a coordinate
    u8,       // 0..255: a DOS function, a video mode
    level,    // 0..15: a pixel value
    far,      // SEG:OFF, each 0..65535: an address of host memory, kept as SEG << 16 | OFF
    count,    // 0..4294967295
    name,     // a bare word
    file,     // a bare word or a "text" literal
};

// One host command: its words, its arguments and the code that runs it.
// Parsing and running both read this table.
struct command_def {
    const char* name;
    const char* sub;   // second word, or nullptr
    std::vector<std::pair<const char*, command_param>> params;
    unsigned optional;   // trailing params that may be left out
    void (script_runner::*run)(const script_line&);
    const char* does;      // what it does, for `vuv help`
    const char* example;   // one line that uses it

    std::string words() const;         // "dos fail"
    std::string param_names() const;   // "FUNCTION ERROR [COUNT]"
    std::string usage() const;         // "dos fail FUNCTION ERROR [COUNT]"
};

struct script_line {
    unsigned number = 0;
    std::string keyword;                    // slot name or host command word
    bool is_slot = false;
    const slot_signature* slot = nullptr;        // the slot called
    const command_def* command = nullptr;   // or the host command run
    std::vector<arg> args;                  // slot arguments; host command numbers as words
    std::vector<uint32_t> numbers;          // host command numbers as given (within their ranges)
    std::vector<std::string> words;         // host command names and files
    std::vector<std::string> notes;         // what --warn says about the line itself
};

// Parses one line (without its newline). Returns false for a blank or
// comment line; throws script_error for a bad one.
bool parse_line(std::string_view text, unsigned number, script_line& out);

// Parses a whole script into lines; throws script_error for the first bad one.
std::vector<script_line> parse_script(std::istream& in);

// A checked script, kept for its run: each line that does something as one
// packed record (its number, the slot or command, the numbers as
// variable-length integers, the buffers' and names' bytes) in blocks of
// 1 MiB. The records take fewer bytes than the lines' text (about half for
// bench/scene/scene.vuv), where a std::vector<script_line> would take
// several allocations a line.
class checked_script {
public:
    // Lines read, blank and comment lines too.
    unsigned lines() const { return lines_; }
    // Lines kept: slot calls and host commands.
    size_t records() const { return records_; }
    // The memory the records take.
    size_t bytes() const;

    // Reads the records in order, each into one script_line that it reuses.
    class reader {
    public:
        explicit reader(const checked_script& s) : s_(s) {}
        // False after the last record.
        bool next(script_line& l);

    private:
        const checked_script& s_;
        size_t block_ = 0, at_ = 0;
        unsigned number_ = 0;
    };

    // Keeps a line as parse_line gave it.
    void add(const script_line& l);

private:
    friend checked_script check_script(std::istream& in);
    std::vector<std::vector<uint8_t>> blocks_;
    std::vector<uint8_t> record_;   // the record being packed
    unsigned lines_ = 0, last_number_ = 0;
    size_t records_ = 0;
};

// Checks every line of a script and keeps it packed for the run; throws
// script_error for the first bad one.
checked_script check_script(std::istream& in);

// The first line of a script (without its end; a byte-order mark kept),
// read no further than max_line_bytes.
std::string first_script_line(std::istream& in);

// A script file as `vuv run` reads it. A regular file is read once for its
// first line (which may give machine options), then whole to check it, and
// the run reads the checked records; anything else (a pipe, a terminal, a
// device) is read once, a line at a time as the lines arrive, and nothing
// but the line being read is kept.
class script_file {
public:
    // "-" is standard input. Throws std::runtime_error ("cannot read PATH:
    // No such file or directory") when the file cannot be opened.
    explicit script_file(const std::string& path);
    ~script_file();
    script_file(const script_file&) = delete;
    script_file& operator=(const script_file&) = delete;

    std::istream& stream() { return in_; }
    // True for a regular file, which can be read again.
    bool is_file() const;
    // Back to the first byte, for the next pass (a regular file only).
    void rewind();
    // A failed read looks like the end of the script to its reader; this
    // throws std::runtime_error ("cannot read PATH: Is a directory") if one
    // has failed.
    void check_read() const;

private:
    class buffer;
    std::string path_;
    std::unique_ptr<buffer> buf_;
    std::istream in_;
};

// Lines of a script one at a time, no line longer than max_line_bytes:
// next() throws script_error (with the line's number) for a longer one,
// after which the source gives no more.
class line_source {
public:
    explicit line_source(std::istream& in);
    ~line_source();
    // The next line without its end; false at the end of the input.
    bool next(std::string& line);
    void stop() { stopped_ = true; }
    bool stopped() const { return stopped_; }

private:
    class reader;
    std::unique_ptr<reader> r_;
    bool stopped_ = false;
};

struct run_options {
    std::string script_name = "<script>";   // names the script in warnings
    std::string base_dir;                   // relative `png` and `expect png` files lie here
    std::string script_path;                // the script's file, which `png` never overwrites
    png_options png;                        // scale and crop of `png FILE`
    // Warnings about calls that cannot do what their author meant, written
    // as "SCRIPT:LINE: warning: ..." to `warnings`.
    bool warn = false;
    std::ostream* warnings = nullptr;
    enum class trace_form { off, text, json } trace = trace_form::off;
    // With the JSON trace, still print the line a slot's result gets
    // (a viewer shows the console and the trace apart).
    bool results_with_trace = false;
    // A progress line ("\rvuv: line N of M") on `progress` once the run has
    // taken longer than `progress_after` seconds, then twice a second.
    std::ostream* progress = nullptr;
    double progress_after = 3.0;
    // A PNG of the screen (with `png`'s scale and crop) into frames_dir
    // after every frames_every-th slot call that wrote to the board's
    // window, named frame-000001.png on, and one more at the end of the run
    // unless the last already shows the final screen.
    std::string frames_dir;
    unsigned frames_every = 1;
};

class script_runner {
public:
    script_runner(session& s, std::ostream& out) : s_(s), out_(out) {}
    void set_options(run_options o) { opt_ = std::move(o); }
    // With tracing on, every slot call also prints a line: its script line,
    // arguments, the registers it returned, the bytes it removed and what it
    // cost the board (port accesses, bank selections, window bytes).
    void set_trace(bool on) { opt_.trace = on ? run_options::trace_form::text : run_options::trace_form::off; }
    // Where `print state` and the warnings read the driver's state.
    void set_state_reader(driver_state_reader r) { state_ = std::move(r); }

    // Runs parsed lines; throws script_error (with its line) on the first failure.
    void run(const std::vector<script_line>& lines);
    // Runs a checked script's lines, showing the progress line when asked.
    void run(const checked_script& script);
    void run_line(const script_line& line);
    // What the last slot call gave back (for a library caller of run_line).
    const call_result& last_result() const { return last_; }
    // The frame of the final screen, when --frames asked for frames and the
    // last one written is older; the path of the last frame, or "".
    std::string finish_frames();

    static const std::vector<command_def>& command_table();

private:
    void run_slot(const script_line& l);
    void trace_text(const script_line& l, const call_result& r, const pc::board_counters& before);
    void trace_json(const script_line& l, const call_result& r, const pc::board_counters& before,
                    const picture_diff& changed);
    void warn(const script_line& l, const std::string& what);
    void warn_before(const script_line& l, const std::optional<driver_state_view>& st);
    // What the host may no longer count on after the call: the scale
    // table's limit and whether the session's blocks exist.
    void warn_contract(const script_line& l, const std::optional<driver_state_view>& st);
    void note_session(const script_line& l, const call_result& r);
    void warn_after(const script_line& l, const std::optional<driver_state_view>& st, bool graphics,
                    uint64_t window_writes, const picture_diff& changed);
    uint16_t work_segment();
    // A file a command names: a relative one lies beside the script.
    std::string beside_script(const std::string& file) const;
    void check_on_screen(const script_line& l, uint16_t x, uint16_t y);

    // Host commands.
    void cmd_expect_pixel(const script_line& l);
    void cmd_expect_nonzero(const script_line& l);
    void cmd_expect_result(const script_line& l);
    void cmd_expect_png(const script_line& l);
    void cmd_print_pixel(const script_line& l);
    void cmd_print_work(const script_line& l);
    void cmd_print_memory(const script_line& l);
    void frame_after_call();
    void write_frame();
    void cmd_print_console(const script_line& l);
    void cmd_print_text(const script_line& l);
    void cmd_print_state(const script_line& l);
    void cmd_png(const script_line& l);
    void cmd_stats(const script_line& l);
    void cmd_stats_reset(const script_line& l);
    void cmd_dos_alloc(const script_line& l);
    void cmd_dos_free(const script_line& l);
    void cmd_dos_largest(const script_line& l);
    void cmd_dos_chain(const script_line& l);
    void cmd_dos_fail(const script_line& l);
    void cmd_bios_mode(const script_line& l);
    void cmd_driver_entry(const script_line& l);

    session& s_;
    std::ostream& out_;
    run_options opt_;
    driver_state_reader state_;
    // What the last slot call gave back, for `expect result`.
    call_result last_;
    const slot_signature* last_signature_ = nullptr;
    picture_watch watch_;
    // The JSON trace's line and the call's inputs, kept for their storage.
    std::string json_;
    std::vector<const param_desc*> json_inputs_;
    bool told_window_ = false;
    // The session's blocks as the script's calls made them: whether they
    // exist and the max_divisor the scale table was sized for (1: no table).
    // --frames: calls that wrote the window, frames written, and whether
    // the screen may have changed since the last.
    uint64_t frame_calls_ = 0;
    unsigned frames_ = 0;
    bool frame_pending_ = false;
    bool blocks_ = false;
    uint16_t table_max_ = 1;
};

// Runs lines one at a time as `next` gives them, each parsed and run before
// the next is read: a bad or failed line is reported on standard error
// ("NAME:LINE: message") and the rest still run. `special`, when given,
// sees each line first and returns true for one it handled itself. False
// if any line failed.
bool run_each_line(script_runner& runner, const std::string& name,
                   const std::function<bool(std::string& line)>& next,
                   const std::function<bool(const std::string& line)>& special);

// Refuses (std::runtime_error naming `path`) to write a picture over
// anything but a PNG: the script being run (`script_path`, may be empty), a
// file that is not a PNG, or what is not a regular file. A path that does
// not exist yet is fine.
void check_png_target(const std::string& path, const std::string& script_path);

// Helpers shared with the command line.
void write_pixel_dump(const pc::vuv_board& board, std::ostream& out);
void write_stats(const pc::vuv_board& board, std::ostream& out);

} // namespace vuv::host
