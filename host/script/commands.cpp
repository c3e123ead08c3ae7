// The host commands: the table that parsing, running and `vuv help` read,
// and the code of each command.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/host_format.h"
#include "host/script.h"

namespace vuv::host {

// The first word becomes a std::string before anything is joined to it, because two char pointers
// cannot be added. A one-word command has a null sub, which must not reach the join.
std::string command_def::words() const { return sub == nullptr ? name : std::string(name) + " " + sub; }

std::string command_def::param_names() const {
    std::string s;
    for (size_t k = 0; k < params.size(); ++k) {
        // The last `optional` parameters get brackets, so the table must put them at the end. For
        // `dos fail`, with 3 parameters and 1 optional, k = 1 gives 2 >= 3 (plain) and k = 2 gives
        // 3 >= 3, hence "FUNCTION ERROR [COUNT]".
        const bool opt = k + optional >= params.size();
        s += std::string(k ? " " : "") + (opt ? "[" : "") + params[k].first + (opt ? "]" : "");
    }
    return s;
}

// The case without parameters is split off so that the usage line does not end in a space.
std::string command_def::usage() const { return params.empty() ? words() : words() + " " + param_names(); }

// Parsed lines keep pointers into this table and packed records keep an index into it, so the
// table has to stay the same object, in the same order, from the check to the end of the run.
const std::vector<command_def>& script_runner::command_table() {
    using P = command_param;
    using R = script_runner;
    // A record stores 0x80 plus the entry's index in one byte: `expect nonzero`, index 1, becomes
    // 0x81, and there is room for 128 entries. Numbers and names are counted apart, so a handler
    // indexes each by its own kind: `expect result KEY V` finds KEY in words[0] and V in args[0],
    // not args[1].
    static const std::vector<command_def> table = {
        {"expect", "pixel", {{"X", P::u16}, {"Y", P::u16}, {"V", P::level}}, 0, &R::cmd_expect_pixel,
         "Fails unless the visible pixel (X, Y) has value V (0..15); a pixel off the screen is an error.",
         "expect pixel 100 100 15"},
        {"expect", "nonzero", {{"N", P::count}}, 0, &R::cmd_expect_nonzero,
         "Fails unless exactly N visible pixels are not 0.", "expect nonzero 0"},
        {"expect", "result", {{"KEY", P::name}, {"V", P::u16}}, 0, &R::cmd_expect_result,
         "Fails unless the last slot call printed KEY=V (for ptr the segment is compared).",
         "expect result status 0"},
        {"expect", "png", {{"FILE", P::file}}, 0, &R::cmd_expect_png,
         "Fails unless the screen is the picture in FILE, as --png writes it (grey 17 x v), naming how many "
         "pixels differ and their box. A relative FILE lies beside the script.",
         "expect png expected.png"},
        {"print", "pixel", {{"X", P::u16}, {"Y", P::u16}}, 0, &R::cmd_print_pixel,
         "Prints a visible pixel's value: `pixel X Y: V`; a pixel off the screen is an error.", "print pixel 10 20"},
        {"print", "work", {{"OFFSET", P::u16}, {"COUNT", P::u16}}, 0, &R::cmd_print_work,
         "Prints COUNT work-buffer bytes from OFFSET in hex.", "print work 0 16"},
        {"print", "memory", {{"SEG:OFF", P::far}, {"COUNT", P::u16}}, 0, &R::cmd_print_memory,
         "Prints COUNT bytes of host memory from SEG:OFF in hex (the real-mode address SEG x 16 + OFF, on "
         "across segment ends).", "print memory 0x0040:0x0049 2"},
        {"print", "console", {}, 0, &R::cmd_print_console, "Prints what the driver wrote through DOS.",
         "print console"},
        {"print", "text", {}, 0, &R::cmd_print_text, "Prints the board's 80 x 25 text screen.", "print text"},
        {"print", "state", {}, 0, &R::cmd_print_state,
         "Prints the drawing state in one line of key=value: session, work_buffer, window, offset, divisor, "
         "color, mode, plane_mask, position, cursor.",
         "print state"},
        {"png", nullptr, {{"FILE", P::file}}, 0, &R::cmd_png,
         "Writes the visible screen as a greyscale PNG now (grey 17 x v), with the run's --png-scale and --crop. "
         "A relative FILE lies beside the script; only a PNG is written over, never the script itself.",
         "png now.png"},
        {"stats", nullptr, {}, 0, &R::cmd_stats,
         "Prints the board's counters: port reads and writes, bank selections, window bytes.", "stats"},
        {"stats", "reset", {}, 0, &R::cmd_stats_reset, "Sets the board's counters to 0.", "stats reset"},
        {"dos", "alloc", {{"PARAS", P::u16}}, 0, &R::cmd_dos_alloc,
         "Asks DOS for PARAS paragraphs; prints the segment or the error.", "dos alloc 100"},
        {"dos", "free", {{"SEG", P::u16}}, 0, &R::cmd_dos_free,
         "Gives the DOS block at SEG back. The script host's own blocks (its program and the driver's image) "
         "are refused.",
         "dos free 0x2000"},
        {"dos", "largest", {}, 0, &R::cmd_dos_largest, "Prints the largest free DOS block in paragraphs.",
         "dos largest"},
        {"dos", "chain", {}, 0, &R::cmd_dos_chain, "Prints the DOS memory chain.", "dos chain"},
        {"dos", "fail", {{"FUNCTION", P::u8}, {"ERROR", P::u16}, {"COUNT", P::count}}, 1, &R::cmd_dos_fail,
         "Makes the next COUNT (default 1) calls of INT 21h FUNCTION (0..255) fail with ERROR (0..65535).", "dos fail 0x48 8"},
        {"bios", "mode", {{"N", P::u8}}, 0, &R::cmd_bios_mode, "Sets the BIOS video mode N (0..255).", "bios mode 7"},
        {"driver_entry", nullptr, {{"MAGIC", P::word}, {"WORD", P::word}}, 1, &R::cmd_driver_entry,
         "Repeats the handshake with MAGIC (0xA55A quiet, 0xA55B or other values resize the driver's block and "
         "print its notice), WORD at +8 beforehand; prints the block the driver filled.",
         "driver_entry 0xA55A"},
    };
    return table;
}

// Asks the driver through a slot call of its own. The result stays local and last_ is left alone,
// so `print work` between a slot call and `expect result` does not change what is compared.
uint16_t script_runner::work_segment() {
    call_result r = s_.call("drv_get_work_buffer", {});
    return r.dx;
}

// Handlers call this before they read a pixel. Coordinates count from 0, so x equal to the width
// is already off the screen. The size is asked of the board at each call, not remembered.
void script_runner::check_on_screen(const script_line& l, uint16_t x, uint16_t y) {
    const pc::vuv_board& b = s_.machine().board;
    if (x >= b.width() || y >= b.height()) {
        throw script_error(l.number, "pixel " + std::to_string(x) + " " + std::to_string(y) +
                                         " is off the screen (" + std::to_string(b.width()) + " x " +
                                         std::to_string(b.height()) + ")");
    }
}

void script_runner::cmd_driver_entry(const script_line& l) {
    // The console text keeps growing over the run, so its length before the handshake marks where
    // this handshake's own output begins.
    const size_t console_before = s_.machine().dos.console().size();
    const uint16_t magic = l.args.at(0).word();
    // WORD is the optional parameter; left out, it counts as 0.
    const uint16_t word8 = l.args.size() > 1 ? l.args[1].word() : 0;
    handshake_result h = s_.handshake(magic, word8);
    out_ << "driver_entry: code=" << h.code << " table=" << hex4(h.table_seg) << ":" << hex4(h.table_off)
         << " colors=" << h.word8 << " paragraphs=" << h.ax << "\n";
    // If the driver wrote nothing, the start equals the length and substr gives an empty string,
    // so no notice line is printed. Only line ends at the tail are cut; those inside the notice
    // stay.
    std::string notice = s_.machine().dos.console().substr(console_before);
    while (!notice.empty() && (notice.back() == '\n' || notice.back() == '\r')) notice.pop_back();
    if (!notice.empty()) out_ << "notice: " << notice << "\n";
}

void script_runner::cmd_expect_pixel(const script_line& l) {
    const uint16_t x = l.args[0].word(), y = l.args[1].word(), v = l.args[2].word();
    check_on_screen(l, x, y);
    const unsigned got = s_.machine().board.pixel(x, y);
    if (got != v) {
        throw script_error(l.number, "expected pixel " + std::to_string(x) + " " + std::to_string(y) + " to be " +
                                         std::to_string(v) + ", found " + std::to_string(got));
    }
}

void script_runner::cmd_expect_nonzero(const script_line& l) {
    uint64_t count = 0;
    // Each comparison adds 0 or 1, so this counts pixels and does not sum their values.
    for (uint8_t v : s_.machine().board.picture()) count += v != 0;
    // The count is taken from numbers because args holds only the low 16 bits: 70000 would arrive
    // there as 4464.
    if (count != l.numbers.at(0)) {
        throw script_error(l.number, "expected " + std::to_string(l.numbers.at(0)) + " non-zero pixels, found " +
                                         std::to_string(count));
    }
}

void script_runner::cmd_expect_result(const script_line& l) {
    const std::string& key = l.words.at(0);
    const uint16_t want = l.args.at(0).word();
    // The signature pointer doubles as the sign that a slot call has returned; it is also needed
    // for the name in the messages below.
    if (last_signature_ == nullptr) throw script_error(l.number, "no slot has returned anything yet");
    for (const auto& [name, value] : last_.outputs) {
        if (name != key) continue;
        // A pointer is compared by the segment in DX alone; its offset plays no part in the check.
        const uint16_t v = name == "ptr" ? last_.dx : value;
        if (v != want) {
            throw script_error(l.number, "expected " + std::string(last_signature_->name) + " " + key + " to be " +
                                             std::to_string(want) + ", found " + std::to_string(v));
        }
        return;
    }
    // A key the slot did not return fails the line, so a misspelt key cannot pass as a match.
    throw script_error(l.number, std::string(last_signature_->name) + " gave no " + excerpt(key));
}

// Joins by plain text: with base_dir "scripts", "a/b.png" becomes "scripts/a/b.png". An absolute
// path is kept, and an empty base or "." leaves the name as written.
std::string script_runner::beside_script(const std::string& file) const {
    if (opt_.base_dir.empty() || opt_.base_dir == "." || file.empty() || file[0] == '/') return file;
    return opt_.base_dir + "/" + file;
}

void script_runner::cmd_expect_png(const script_line& l) {
    const std::string path = beside_script(l.words.at(0));
    const pc::vuv_board& b = s_.machine().board;
    grey_picture screen{b.width(), b.height(), b.picture()};
    // Spreads the levels 0..15 over the grey range 0..255 (15 becomes 255, 8 becomes 136). The
    // screen is taken at the board's own size; the scale and crop that `png` uses are not applied
    // here.
    for (uint8_t& v : screen.grey) v = static_cast<uint8_t>(17 * v);
    const grey_picture want = read_png(path);
    const picture_diff d = compare_pictures(screen, want);
    // Sizes are tested as well as pixels, so a picture of another size fails even if no differing
    // pixel was counted.
    if (d.differing != 0 || !d.same_size) {
        throw script_error(l.number, "the screen differs from " + excerpt(l.words[0], 200) + ": " +
                                         describe_diff(d, screen, want));
    }
}

void script_runner::cmd_print_pixel(const script_line& l) {
    const uint16_t x = l.args[0].word(), y = l.args[1].word();
    check_on_screen(l, x, y);
    out_ << "pixel " << x << " " << y << ": " << unsigned{s_.machine().board.pixel(x, y)} << "\n";
}

void script_runner::cmd_print_work(const script_line& l) {
    const uint16_t seg = work_segment();
    // A segment of 0 is taken as no buffer; reading on would dump the bottom of host memory
    // instead.
    if (seg == 0) throw script_error(l.number, "there is no work buffer");
    const uint16_t off = l.args[0].word(), count = l.args[1].word();
    out_ << "work " << off << ":";
    for (uint16_t i = 0; i < count; ++i) {
        // The offset wraps inside the segment: from 65535, a count of 2 reads offsets 65535 and 0.
        // `print memory` carries on into the next segment instead.
        out_ << " " << hex(s_.machine().mem.read8(seg, static_cast<uint16_t>(off + i)), 2);
    }
    out_ << "\n";
}

void script_runner::cmd_print_memory(const script_line& l) {
    // The address needs all 32 bits, so it comes from numbers: 0x0040:0x0049 is kept as
    // 0x00400049, and args would hold only the 0x0049.
    const uint32_t at = l.numbers.at(0);
    const auto seg = static_cast<uint16_t>(at >> 16), off = static_cast<uint16_t>(at);
    const uint16_t count = l.args.at(1).word();
    pc::memory& mem = s_.machine().mem;
    const uint32_t start = pc::memory::linear(seg, off);
    out_ << "memory " << hex(seg, 4) << ":" << hex(off, 4) << ":";
    // Adding to the linear address in 32 bits lets the dump cross a segment end: 0x1000:0xFFFF
    // with a count of 2 reads 0x1FFFF, then 0x20000.
    for (uint32_t i = 0; i < count; ++i) out_ << " " << hex(mem.read8(start + i), 2);
    out_ << "\n";
}

void script_runner::cmd_print_console(const script_line&) { out_ << "console: " << s_.machine().dos.console() << "\n"; }

void script_runner::cmd_print_text(const script_line&) { out_ << s_.machine().board.text_screen(); }

void script_runner::cmd_print_state(const script_line& l) {
    // An unset reader and a reader that returns nothing both end up as an empty view, so one test
    // covers the two.
    const std::optional<driver_state_view> st = state_ ? state_() : std::nullopt;
    if (!st) throw script_error(l.number, "the driver's state cannot be read here");
    out_ << "state: " << format_state(*st) << "\n";
}

void script_runner::cmd_png(const script_line& l) {
    const std::string path = beside_script(l.words.at(0));
    // Must come before the write, which is what would replace an existing file.
    check_png_target(path, opt_.script_path);
    write_png(path, s_.machine().board, opt_.png);
}

// The frame is marked as pending first, and write_frame clears the mark. With frames_every 3,
// calls 3 and 6 write a frame, and call 7 leaves the mark set for finish_frames. As a divisor,
// frames_every must be at least 1.
void script_runner::frame_after_call() {
    frame_pending_ = true;
    if (++frame_calls_ % opt_.frames_every == 0) write_frame();
}

void script_runner::write_frame() {
    char name[32];
    // The counter goes up before it is used, so the first file is frame-000001.png and frames_ is
    // the number of the latest one.
    std::snprintf(name, sizeof name, "frame-%06u.png", ++frames_);
    const std::string path = opt_.frames_dir + "/" + name;
    check_png_target(path, opt_.script_path);
    write_png(path, s_.machine().board, opt_.png);
    // Reached only if neither the check nor the write threw; after a failure the screen still
    // counts as unsaved.
    frame_pending_ = false;
}

std::string script_runner::finish_frames() {
    if (opt_.frames_dir.empty()) return {};
    // Without any frame so far one is written even if no call touched the window, so the path
    // returned below names a frame from this run. A second call finds nothing pending and returns
    // the same path.
    if (frame_pending_ || frames_ == 0) write_frame();
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06u.png", frames_);
    return opt_.frames_dir + "/" + name;
}

void script_runner::cmd_stats(const script_line&) { write_stats(s_.machine().board, out_); }

void script_runner::cmd_stats_reset(const script_line&) { s_.machine().board.reset_counters(); }

void script_runner::cmd_dos_alloc(const script_line& l) {
    // A refusal by DOS is printed as a result and not thrown, so the script goes on and can show
    // how the driver copes with short memory.
    const dos_reply r = s_.dos_alloc(l.args[0].word());
    if (!r.ok) out_ << "dos alloc: error=" << r.value << " largest=" << r.largest << "\n";
    else out_ << "dos alloc: segment=0x" << hex4(r.value) << "\n";
}

void script_runner::cmd_dos_free(const script_line& l) {
    const uint16_t seg = l.args[0].word();
    // The script host's program block holds its stack and the buffers of
    // every call; the image block holds the driver. Freeing either pulls
    // the floor from under the host itself.
    if (seg == s_.host_seg() || seg == s_.image().segment) {
        throw script_error(l.number, "dos free 0x" + hex4(seg) + " refused: it is the script host's own block (" +
                                         (seg == s_.host_seg() ? "its program" : "the driver's image") + ")");
    }
    // For other segments an error from DOS is only printed; the refusal above is what fails the
    // line.
    const dos_reply r = s_.dos_free(seg);
    if (!r.ok) out_ << "dos free: error=" << r.value << "\n";
    else out_ << "dos free: ok\n";
}

void script_runner::cmd_dos_largest(const script_line&) {
    out_ << "dos largest: paragraphs=" << s_.dos_largest() << "\n";
}

void script_runner::cmd_dos_chain(const script_line&) { out_ << "dos chain: " << s_.machine().dos.chain_summary() << "\n"; }

void script_runner::cmd_dos_fail(const script_line& l) {
    // COUNT is read from numbers since it may exceed 65535. FUNCTION and ERROR fit a word, so args
    // serves for them, and the cast to a byte loses nothing in the range 0..255.
    const unsigned count = l.numbers.size() > 2 ? l.numbers[2] : 1;
    s_.machine().dos.fail(static_cast<uint8_t>(l.args[0].word()), l.args[1].word(), count);
}

void script_runner::cmd_bios_mode(const script_line& l) {
    pc::int_regs r;
    // The parser's limit of 255 keeps AH at 0. A larger value such as 300 (0x012C) would put 1 in
    // AH and ask for a different BIOS function.
    r.ax = l.args[0].word();   // AH 0: set the mode in AL
    s_.machine().bios.int10(r);
}

void check_png_target(const std::string& path, const std::string& script_path) {
    namespace fs = std::filesystem;
    // With an error code, a path that does not exist yet comes back as a status and does not
    // throw.
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (!fs::exists(st)) return;
    const std::string refused = excerpt(path, 200) + " refused: ";
    // Compares the files themselves, not the spelling of their paths, so a link or another
    // relative path to the script is caught too.
    if (!script_path.empty() && fs::equivalent(path, script_path, ec)) {
        throw std::runtime_error(refused + "it is the script being run");
    }
    // Tested before the file is opened below, since opening a named pipe for reading can wait for
    // a writer.
    if (!fs::is_regular_file(st)) throw std::runtime_error(refused + "it exists and is not a regular file");
    // Only a picture is written over: the eight bytes every PNG starts with.
    static const char signature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    char head[8] = {};
    // Binary mode matters because the signature holds a CR LF pair and a 0x1A, which a text mode
    // may translate or take as the end.
    std::ifstream f(path, std::ios::binary);
    // A file shorter than eight bytes, an empty one included, fails the read and is refused like
    // any other file that is not a PNG.
    if (!f.read(head, sizeof head) || !std::equal(head, head + 8, signature)) {
        throw std::runtime_error(refused + "the file exists and is not a PNG");
    }
}

void write_pixel_dump(const pc::vuv_board& board, std::ostream& out) {
    const std::vector<uint8_t> pic = board.picture();
    const unsigned w = board.width();
    for (size_t i = 0; i < pic.size(); ++i) {
        // The picture is stored row by row, so the index splits into column and row: at width 720,
        // i = 1445 is x 5, y 2. The value is widened because a uint8_t would be printed as a
        // character.
        if (pic[i] != 0) out << (i % w) << " " << (i / w) << " " << unsigned{pic[i]} << "\n";
    }
}

void write_stats(const pc::vuv_board& board, std::ostream& out) {
    // Only reads the counters, so they keep adding up across several `stats` lines until `stats
    // reset`.
    const pc::board_counters& c = board.counters();
    out << "port_reads " << c.port_reads << "\n"
        << "port_writes " << c.port_writes << "\n"
        << "bank_selects " << c.bank_selects << "\n"
        << "window_read_bytes " << c.window_read_bytes << "\n"
        << "window_write_bytes " << c.window_write_bytes << "\n";
}

} // namespace vuv::host
