/*
 * Runs a script or a drawing on a machine in a thread of its own and turns what happens there into
 * numbered JSON events. Requests enter through post, which only queues them; thread_loop takes the
 * queue, has machine_side carry the actions out, and calls push, which compares the board with the
 * picture last sent and emits the differences. Readers wait in events_after and fetch the picture
 * with pixels and the rest with state_json. The picture, events, queue and status are shared under
 * lock_. Once start has run, machine_side belongs to the machine's thread, except the mode,
 * listing and lines, which stay as the constructor left them.
 */
#include "host/view/view_host.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "host/driver_state.h"
#include "host/plot/plot.h"
#include "host/rig.h"
#include "host/script.h"
#include "host/session.h"

namespace vuv::view {

using json = nlohmann::json;
using clock_type = std::chrono::steady_clock;

namespace {

// Pushes to the page come at most this often while the machine runs; a
// pause, a finished run or a finished action pushes at once.
constexpr auto frame_interval = std::chrono::milliseconds(16);
// A script runs in slices this long between looks at the queue, so a
// pause takes effect at once even in a long run.
constexpr auto run_slice = std::chrono::milliseconds(10);
// What the server keeps for readers that come late or fall behind.
constexpr size_t kept_events = 4096;
// Actions waiting for the machine; beyond this the page is told to slow down.
constexpr size_t max_queued_actions = 256;
// The most a script file may be: what `vuv run` reads line by line is kept
// whole here, for the listing.
constexpr size_t max_script_bytes = 16u << 20;
// The most trace entries and console lines one push sends (a page keeps
// about as many).
constexpr size_t max_trace_lines = 300;
constexpr size_t max_console_lines = 500;
// How much one wheel notch zooms.
constexpr double zoom_per_notch = 1.25;

// Lowers the case of the text but not of `tail`, so `tail` must be given in lower case: "A.DXF"
// ends with ".dxf". The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which bytes from 0x80 can be as plain char.
bool ends_with(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
    return true;
}

// The shortest text that reads back as the same double, so a window shown
// on the page and typed into `vuv plot --window` is the same window.
std::string number_text(double v) {
    // A double's shortest text has at most 24 characters, as in -2.2250738585072014e-308, so it
    // fits and the error code needs no look. to_chars writes no terminating zero, hence the length
    // from r.ptr.
    char b[32];
    const auto r = std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

std::string read_whole(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    std::string s;
    char buf[65536];
    // The last, short block makes read fail although it has put bytes in buf, which is why gcount
    // is asked too. The size is checked block by block, so a huge file is given up soon after the
    // limit and not read to its end.
    while (f.read(buf, sizeof buf) || f.gcount() > 0) {
        s.append(buf, static_cast<size_t>(f.gcount()));
        if (s.size() > max_script_bytes) throw std::runtime_error(path + ": larger than " +
                                                                  std::to_string(max_script_bytes >> 20) + " MB");
        if (f.eof()) break;
    }
    if (f.bad()) throw std::runtime_error("cannot read " + path);
    return s;
}

// Blank lines are kept, so out[n - 1] is file line n, which the line numbers shown on the page
// rely on. A last line without a newline counts as a line; an empty text gives none.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// A string as JSON text. Bytes that are not UTF-8 (a text screen's or a
// script's Latin-1) become U+FFFD rather than stopping the page's news.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Bytes as the page shows them: from 0x80 read as Latin-1, as the JSON
// trace reads a script's strings, so every byte is a character.
std::string latin1(const std::string& bytes) {
    std::string s;
    s.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            s += ch;
        } else {
            // The two-byte form of UTF-8: 0xE9 becomes 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
            s += static_cast<char>(0xC0 | (b >> 6));
            s += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return s;
}
// Gives a complete JSON string, quotes and escapes included, so callers can paste it into the
// field text that emit takes.
std::string js(const std::string& text) { return dump(json(latin1(text))); }

// An integer field of an action, within [lo, hi]; throws with the field's name.
long long int_field(const json& a, const char* name, long long lo, long long hi) {
    // A number written as 3.0 is refused too, since the JSON library keeps it as floating point.
    // Callers cast the result to int or unsigned, so the limits they pass must fit that type.
    const auto it = a.find(name);
    if (it == a.end() || !it->is_number_integer()) throw std::runtime_error(std::string("'") + name + "' wants an integer");
    const long long v = it->get<long long>();
    if (v < lo || v > hi) {
        throw std::runtime_error(std::string("'") + name + "' is outside " + std::to_string(lo) + ".." +
                                 std::to_string(hi));
    }
    return v;
}

} // namespace

// ---- the machine side --------------------------------------------------------

struct view_host::machine_side {
    view_host& v;
    // Members are initialised in the order of their declaration, and m, s and state_reader are
    // taken from rig, so rig must stay above them.
    host::rig rig;
    pc::machine& m = rig.machine();
    host::session& s = rig.session();
    host::driver_state_reader state_reader = rig.state_reader();
    // What the published picture last showed, to find the rows that changed.
    std::vector<uint8_t> shown;
    clock_type::time_point next_push{};
    std::ostringstream out;     // what the script or the slots printed
    bool finished = false;
    bool failed = false;

    // Script mode.
    bool script_mode = false;
    std::vector<std::string> listing;
    std::vector<host::script_line> lines;
    std::unique_ptr<host::script_runner> runner;
    // Equal to lines.size() once the last line has been run. It moves on past a line that failed
    // as well.
    size_t next = 0;             // index into `lines`
    bool running = false;
    std::optional<unsigned> run_to;      // file line to stop before
    std::set<unsigned> breakpoints;      // file lines
    std::string last_state;

    // Drawing mode.
    bool drawing_mode = false;
    plot::drawing d;
    std::vector<std::string> layer_names;
    std::set<std::string> layers_off;
    // Two corners in drawing units, x1, y1, x2, y2. Empty asks for the whole drawing; replot then
    // fills in the view that the plot chose.
    std::optional<std::tuple<double, double, double, double>> window;
    // What the last plot reported. Its centre and scale are the mapping that to_drawing and pan
    // use until the next replot.
    plot::summary sum;
    bool cursor_in = false;
    int mouse_x = 0, mouse_y = 0;
    int cursor_style = 1;        // 0 arrow, 1 cross-hair
    // The rubber band of the measure tool, drawn in XOR.
    bool measuring = false;
    // The ends of the band in screen pixels. While band_drawn is set they must stay as they were
    // drawn, or the line cannot be taken off again.
    int band_x0 = 0, band_y0 = 0, band_x1 = 0, band_y1 = 0;
    bool band_drawn = false;
    // The pop-up menu, drawn over the saved area beneath it.
    struct menu_item { std::string text; std::string action; std::string layer; };
    bool menu_open = false;
    int menu_x = 0, menu_y = 0, menu_w = 0, menu_h = 0;
    std::vector<menu_item> menu;

    machine_side(view_host& owner, const host::machine_options& mo) : v(owner), rig(host::rig_options_of(mo)) {}

    host::call_result call(const char* name, const std::vector<host::arg>& args = {}) { return s.call(name, args); }

    // ---- publishing -----------------------------------------------------

    void push(bool now) {
        const clock_type::time_point t = clock_type::now();
        // A push passed over here loses nothing: the printed text and the board's record go on
        // collecting until the next one that goes through.
        if (!now && t < next_push) return;
        struct paced {
            machine_side& m;
            clock_type::time_point start;
            // Reading the picture costs time the run would otherwise have:
            // while running, it takes at most a quarter of it.
            ~paced() {
                const clock_type::time_point end = clock_type::now();
                // If this push took 8 ms, the next paced one comes 24 ms after its end, a quarter
                // of 32 ms spent on pushing. If it took 2 ms, three times that is 6 ms and the
                // frame interval of 16 ms decides.
                m.next_push = end + std::max<clock_type::duration>(frame_interval, 3 * (end - start));
            }
        } pace{*this, t};
        const unsigned w = v.width_;
        const std::string printed = out.str();
        out.str("");
        // What may have changed: in a script, the boxes the trace gives for
        // its calls; in a drawing, the board's record of the rows written.
        if (script_mode) boxes_of(printed);
        else take_record();
        // Must come after boxes_of or take_record, which mark the rows that this compares.
        std::vector<rect> rects = changed_rects();
        const bool text = !m.board.graphics();
        const std::string screen = text ? m.board.text_screen() : std::string();
        std::string state_line;
        if (script_mode) state_line = state_text();
        std::string status = status_text();

        // The machine has been read by now, so readers are kept waiting for the copying and the
        // events, not for the reading of the planes.
        std::lock_guard<std::mutex> g(v.lock_);
        // picture_ is brought up to date under the same lock as the event, so a reader told of a
        // rectangle finds at least that state in pixels. Whole rows are copied, although the
        // columns outside the rectangle are already equal; after the loop picture_ and `shown`
        // agree again.
        for (const rect& r : rects) {
            for (int y = r.y0; y <= r.y1; ++y) {
                std::memcpy(v.picture_.data() + size_t(y) * w, shown.data() + size_t(y) * w, w);
            }
            v.emit("rect", "\"x0\":" + std::to_string(r.x0) + ",\"y0\":" + std::to_string(r.y0) +
                               ",\"x1\":" + std::to_string(r.x1) + ",\"y1\":" + std::to_string(r.y1));
        }
        // A switch between text and graphics is news in itself, even with the same characters on
        // the screen.
        if (text != v.text_mode_ || (text && screen != v.text_screen_)) {
            v.text_mode_ = text;
            v.text_screen_ = screen;
            v.emit("screen", std::string("\"text\":") + (text ? "true" : "false") + ",\"screen\":" + js(screen));
        }
        if (!printed.empty()) emit_printed(printed);
        if (script_mode && state_line != last_state) {
            last_state = state_line;
            v.emit("state", "\"line\":" + js(state_line));
        }
        if (status != v.status_) {
            v.status_ = status;
            std::string extra = "\"status\":" + js(status);
            if (script_mode) extra += ",\"next\":" + std::to_string(next_file_line());
            extra += std::string(",\"running\":") + (running ? "true" : "false");
            v.emit("status", extra);
        }
    }

    // ---- what changed ----------------------------------------------------

    struct rect { int x0, y0, x1, y1; };
    // Rows that may differ from what the pages were sent.
    bool all_dirty = true;
    // An inclusive range of rows, empty while dirty_y1 is below dirty_y0, as it is with 0 and -1.
    int dirty_y0 = 0, dirty_y1 = -1;
    pc::board_changes changes;
    std::vector<uint8_t> row;   // one row read from the planes

    // Widens a single range and keeps no list: row 5 and then row 300 leave 5..300 to be compared.
    // That costs reading time but sends nothing extra, as changed_rects passes over rows that are
    // the same. Rows off the screen are cut away here, so callers need not check them.
    void dirty(int y0, int y1) {
        y0 = std::max(y0, 0);
        y1 = std::min(y1, static_cast<int>(v.height_) - 1);
        if (y0 > y1) return;
        if (dirty_y1 < dirty_y0) dirty_y0 = y0, dirty_y1 = y1;
        else dirty_y0 = std::min(dirty_y0, y0), dirty_y1 = std::max(dirty_y1, y1);
    }

    // The boxes of `"changed":{"pixels":N,"box":[x0,y0,x1,y1]}` in the
    // trace lines a script printed.
    void boxes_of(const std::string& printed) {
        static const std::string key = "\"box\":[";
        for (size_t at = printed.find(key); at != std::string::npos; at = printed.find(key, at + 1)) {
            int b[4];
            const char* p = printed.data() + at + key.size();
            const char* end = printed.data() + printed.size();
            for (int k = 0; k < 4; ++k) {
                const auto r = std::from_chars(p, end, b[k]);
                p = r.ptr + 1;   // past the comma
            }
            // Only the rows of the box count: [8,20,71,27] marks rows 20 to 27, and the comparison
            // in changed_rects finds the columns again by itself.
            dirty(b[1], b[3]);
        }
    }

    void take_record() {
        m.board.take_changes(changes);
        if (changes.shown) all_dirty = true;
        for (const pc::row_change& r : changes.rows) {
            if (r.bank >= 0x80) continue;   // banks no screen shows
            // The low five bits of the bank count blocks of 64 rows: bank 2, row 10 is y = 138,
            // and so is bank 0x22, row 10. Rows below the visible picture are dropped by dirty.
            const int y = (r.bank & 0x1F) * 64 + r.row;
            dirty(y, y);
        }
    }

    // Row y of the visible picture, a byte a pixel: the four plane bytes of
    // each 8 pixels spread through a table.
    void read_row(unsigned y, uint8_t* out) {
        // Entry b has pixel k of the eight in byte k, as 0 or 1, with the leftmost pixel in the
        // top bit of b: 0xA0 sets bytes 0 and 2. The table is built once, at the first call.
        static const std::array<uint64_t, 256> spread = [] {
            std::array<uint64_t, 256> t{};
            for (unsigned b = 0; b < 256; ++b)
                for (unsigned k = 0; k < 8; ++k)
                    if (b & (0x80u >> k)) t[b] |= uint64_t{1} << (8 * k);
            return t;
        }();
        const unsigned w = v.width_;
        for (unsigned bx = 0; bx * 8 < w; ++bx) {
            // Each byte of a table entry holds one bit at the bottom, so a shift of up to 3 stays
            // inside its byte and the four planes can be joined with OR. Plane 0 gives the highest
            // bit: a pixel set in planes 0 and 3 alone has the value 8 + 1 = 9.
            const uint64_t pixels = spread[m.board.plane_byte(0, y, bx)] << 3 | spread[m.board.plane_byte(1, y, bx)] << 2 |
                                    spread[m.board.plane_byte(2, y, bx)] << 1 | spread[m.board.plane_byte(3, y, bx)];
            uint8_t eight[8];
            for (unsigned k = 0; k < 8; ++k) eight[k] = static_cast<uint8_t>(pixels >> (8 * k));
            // Cuts the last group where the width is no multiple of 8, so that nothing is written
            // past the row: at a width of 724 the group at 720 gives 4 pixels.
            std::memcpy(out + bx * 8, eight, std::min(8u, w - bx * 8));
        }
    }

    // Compares the dirty rows with what was sent, brings `shown` up to date
    // and gives the rectangles to send: a run of changed rows is one
    // rectangle while it stays narrow, so a cross-hair sends its column
    // and its row, not the screen.
    std::vector<rect> changed_rects() {
        const int w = static_cast<int>(v.width_), h = static_cast<int>(v.height_);
        // The first push compares the whole picture, because all_dirty starts out true; later
        // pushes read just the marked range.
        if (all_dirty) dirty_y0 = 0, dirty_y1 = h - 1;
        all_dirty = false;
        std::vector<rect> out;
        row.resize(size_t(w));
        for (int y = dirty_y0; y <= dirty_y1; ++y) {
            read_row(static_cast<unsigned>(y), row.data());
            uint8_t* was = shown.data() + size_t(y) * size_t(w);
            if (std::memcmp(row.data(), was, size_t(w)) == 0) continue;
            // The rows are known to differ, so both searches meet a differing pixel and need no
            // test for the row's ends. They must finish before the new row is copied over the old
            // one.
            int a = 0, b = w - 1;
            while (row[size_t(a)] == was[a]) ++a;
            while (row[size_t(b)] == was[b]) --b;
            std::memcpy(was, row.data(), size_t(w));
            if (!out.empty()) {
                rect& r = out.back();
                // Compares the pixels sent as one rectangle with those sent as two. On a screen
                // 640 wide, take a column one pixel wide over rows 0 to 49, then a full row:
                // together that is 51 * 640 = 32640, apart 50 + 640 = 690, and the limit is 690 +
                // 345 + 256 = 1291, so a new rectangle begins. The constant 256 lets small changes
                // join freely, which saves events.
                const long together = long(y - r.y0 + 1) * (std::max(b, r.x1) - std::min(a, r.x0) + 1);
                const long apart = long(r.y1 - r.y0 + 1) * (r.x1 - r.x0 + 1) + (b - a + 1);
                if (r.y1 == y - 1 && together <= apart + apart / 2 + 256) {
                    r.y1 = y, r.x0 = std::min(r.x0, a), r.x1 = std::max(r.x1, b);
                    continue;
                }
            }
            out.push_back({a, y, b, y});
        }
        dirty_y0 = 0, dirty_y1 = -1;
        return out;
    }

    // Lines the runner printed: a JSON trace entry each for the calls, and
    // what the script and the slots print for the console.
    // One event of each a push, with the last lines only: a page shows no
    // more, and a fast run prints thousands between two pushes.
    void emit_printed(const std::string& printed) {
        // Views into `printed`, which the caller keeps until this returns. Text is copied for the
        // lines that are sent, not for those dropped.
        std::vector<std::string_view> trace, console;
        const std::string_view all(printed);
        for (size_t at = 0; at < all.size();) {
            size_t end = all.find('\n', at);
            if (end == std::string_view::npos) end = all.size();
            const std::string_view line = all.substr(at, end - at);
            (!line.empty() && line[0] == '{' ? trace : console).push_back(line);
            at = end + 1;
        }
        // `item` makes JSON of one line: trace entries are JSON already and go in as they stand,
        // console lines are quoted. Of 700 trace lines with 300 to keep, `from` is 400, so the
        // last 300 are sent with "dropped":400.
        const auto last = [](const std::vector<std::string_view>& lines, size_t keep, auto&& item) {
            const size_t from = lines.size() > keep ? lines.size() - keep : 0;
            std::string list;
            for (size_t i = from; i < lines.size(); ++i) list += (list.empty() ? "" : ",") + item(lines[i]);
            return "[" + list + "],\"dropped\":" + std::to_string(from);
        };
        if (!trace.empty()) {
            v.emit("trace", "\"entries\":" + last(trace, max_trace_lines, [](std::string_view l) { return std::string(l); }));
        }
        if (!console.empty()) {
            v.emit("console", "\"lines\":" + last(console, max_console_lines,
                                                   [](std::string_view l) { return js(std::string(l)); }));
        }
    }

    // Empty when there is no reader or the reader has no state to give; push then compares the
    // empty text like any other.
    std::string state_text() {
        const std::optional<host::driver_state_view> st = state_reader ? state_reader() : std::nullopt;
        return st ? "state: " + host::format_state(*st) : std::string();
    }

    unsigned next_file_line() const {
        // The number in the file, not the index: `lines` can have fewer entries than the listing.
        // With nothing left to run, the result is one past the last line of the listing, 21 for a
        // file of 20 lines.
        if (next < lines.size()) return lines[next].number;
        return static_cast<unsigned>(listing.size()) + 1;
    }

    std::string status_text() const {
        // Read without the lock, since after construction status_ is written only on the thread
        // that calls this. Getting the same text back also keeps push from sending a second status
        // over the one with the error mark.
        if (failed) return v.status_;   // the error line stays
        if (finished) return "finished";
        if (script_mode) {
            return "line " + std::to_string(next_file_line()) + " of " + std::to_string(listing.size());
        }
        return "working";
    }

    // Takes the lock itself, so it must not be called with the lock held. Nothing clears `failed`
    // again: for a script, run, step and run_to look at it, so a failure ends the run for good.
    void fail(const std::string& message) {
        failed = true;
        running = false;
        std::lock_guard<std::mutex> g(v.lock_);
        v.status_ = message;
        v.emit("status", "\"status\":" + js(message) + ",\"error\":true");
    }

    // ---- script mode ----------------------------------------------------

    void load_script(const std::string& path) {
        script_mode = true;
        // The listing and the parsed lines come from this one text, so their line numbers agree
        // even if the file is changed on disk meanwhile.
        const std::string text = read_whole(path);
        listing = split_lines(text);
        std::istringstream in(text);
        try {
            lines = host::parse_script(in);
        } catch (const host::script_error& e) {
            throw std::runtime_error(path + ":" + std::to_string(e.line()) + ": " + e.what());
        }
        // The runner writes into `out`, which is declared above it in the class and so is
        // destroyed after it.
        runner = std::make_unique<host::script_runner>(s, out);
        host::run_options o;
        o.script_name = path;
        const size_t slash = path.rfind('/');
        // The directory of the script: "/a/b.vuv" gives "/a", "/b.vuv" gives "/", and a bare
        // "b.vuv" gives ".".
        o.base_dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
        // Needed by push, not just by the page: boxes_of finds the rows to compare in this form,
        // and emit_printed knows an entry by its opening brace. With another form the picture
        // would stop following the script.
        o.trace = host::run_options::trace_form::json;
        o.results_with_trace = true;
        o.warn = true;
        o.warnings = &out;
        o.png = v.opt_.machine.png;
        runner->set_options(o);
        runner->set_state_reader(state_reader);
        // step_line sets `finished` only after a line has run, so a script with nothing to run
        // must be marked here.
        if (lines.empty()) finished = true;
    }

    void step_line() {
        const host::script_line& l = lines[next];
        try {
            // A script_error brings its own line number; for other exceptions the number comes
            // from l. That reference stays good after ++next, since `lines` does not change once
            // loaded.
            runner->run_line(l);
        } catch (const host::script_error& e) {
            ++next;
            fail(v.opt_.file + ":" + std::to_string(e.line()) + ": " + e.what());
            return;
        } catch (const std::exception& e) {
            ++next;
            fail(v.opt_.file + ":" + std::to_string(l.number) + ": " + e.what());
            return;
        }
        ++next;
        if (next >= lines.size()) {
            finished = true;
            running = false;
        }
    }

    // Runs lines for one slice; stops at a breakpoint or the run-to line.
    void run_slice_of_lines() {
        const clock_type::time_point until = clock_type::now() + run_slice;
        while (running && !failed && next < lines.size()) {
            // Tested before the line runs, and with >= because the line asked for may hold nothing
            // to run: asked for 12 where `lines` goes from 10 to 14, the run stops before 14. A
            // run_to behind the present place stops at once.
            if (run_to && lines[next].number >= *run_to) {
                running = false;
                run_to.reset();
                break;
            }
            step_line();
            // Looked at after a line has run, not before, so that a run started while standing on
            // a breakpoint leaves it and does not stop there again.
            if (running && next < lines.size() && breakpoints.count(lines[next].number)) {
                running = false;
                break;
            }
            push(false);
            // The clock is read between lines, so a slice runs at least one line and a line that
            // takes long is not cut short.
            if (clock_type::now() >= until) break;
        }
    }

    void script_action(const json& a) {
        const std::string what = a["do"];
        if (what == "run") {
            if (!finished && !failed) running = true;
        } else if (what == "pause") {
            running = false;
        } else if (what == "step") {
            // Cleared first, so a step during a run also ends the run after its one line.
            running = false;
            if (!finished && !failed && next < lines.size()) step_line();
        } else if (what == "run_to") {
            const unsigned line = static_cast<unsigned>(int_field(a, "line", 1, 1 << 30));
            if (!finished && !failed) {
                run_to = line;
                running = true;
            }
        } else if (what == "break") {
            // A breakpoint on a line with nothing to run is kept and reported, but no entry of
            // `lines` ever matches it.
            const unsigned line = static_cast<unsigned>(int_field(a, "line", 1, 1 << 30));
            const bool on = a.value("on", true);
            if (on) breakpoints.insert(line);
            else breakpoints.erase(line);
            std::lock_guard<std::mutex> g(v.lock_);
            // Sends the whole set in rising order, not the change alone, so a page that missed an
            // earlier event is put right by this one.
            v.emit("breakpoints", "\"lines\":" + json(std::vector<unsigned>(breakpoints.begin(), breakpoints.end())).dump());
        }
    }

    // ---- drawing mode ---------------------------------------------------

    void load_drawing(const std::string& path) {
        drawing_mode = true;
        // The board says which rows each action wrote.
        m.board.record_changes(true);
        try {
            d = plot::read_drawing(path);
        } catch (const std::exception& e) {
            throw std::runtime_error(path + ": " + e.what());
        }
        for (const auto& [name, info] : d.layers) layer_names.push_back(name);
    }

    // Drawing units under screen pixel (x, y), with the view's mapping.
    std::pair<double, double> to_drawing(int x, int y) const {
        // Before the first plot there is no scale, and 1 keeps the division defined. On a 640 by
        // 350 screen with the centre at (100, 50) and k = 2, pixel (420, 100) is 100 + 100 / 2 =
        // 150 across and 50 + 75 / 2 = 87.5 up; the minus is there because screen y grows
        // downwards.
        const double k = sum.units_to_pixels > 0 ? sum.units_to_pixels : 1;
        return {sum.centre_x + (x - v.width_ / 2.0) / k, sum.centre_y - (y - v.height_ / 2.0) / k};
    }

    // Code below that draws over a finished plot hides the cursor first and shows it again last,
    // if the mouse is in the picture. Keep to that order when adding an overlay.
    void show_cursor(bool on) {
        if (!on) {
            call("drv_cursor", {0, 0, 0});
            return;
        }
        call("drv_cursor", {1, mouse_x, mouse_y});
    }

    void replot() {
        // Done while the old picture still stands. If band_drawn stayed set across the plot, the
        // next attempt to take the band off would XOR a line onto the new picture.
        hide_overlays();
        if (m.board.graphics()) call("drv_close");
        plot::plot_options o;
        o.window = window;
        o.keep_open = true;
        for (const std::string& n : layer_names)
            if (!layers_off.count(n)) o.layers.push_back(n);
        // An empty list asks for the whole set of layers, so with each one switched off the list
        // gets a name that no layer is expected to have.
        if (o.layers.empty() && !layer_names.empty()) o.layers.push_back("\x01 no layer");   // every layer off
        if (layers_off.empty()) o.layers.clear();
        try {
            sum = plot::plot_drawing(d, s, o, nullptr);
        } catch (const std::exception& e) {
            fail(v.opt_.file + ": " + e.what());
            return;
        }
        // A plot leaves the colour, mode and cursor as its last call did:
        // set what the overlays need.
        const int arm = static_cast<int>(std::max(v.width_, v.height_));
        // Arms as long as the longer side of the screen let the cross-hair span it from wherever
        // the mouse stands.
        call("drv_set_cursor_style", {cursor_style, arm});
        // The wheel and the pan work out the next window from this one, so after a plot of the
        // whole drawing it takes the view that was really shown.
        if (!window) window = std::make_tuple(sum.view_x1, sum.view_y1, sum.view_x2, sum.view_y2);
        if (cursor_in) show_cursor(true);
        finished = true;
        publish_view();
    }

    void publish_view() {
        // `window` must hold a value here, which replot sees to just before the call.
        const auto [x1, y1, x2, y2] = *window;
        const std::string line = "window " + number_text(x1) + " " + number_text(y1) + " " + number_text(x2) + " " +
                                 number_text(y2);
        const std::string fields = "\"window\":" + js(line) + ",\"k\":" + number_text(sum.units_to_pixels) +
                                   ",\"cx\":" + number_text(sum.centre_x) + ",\"cy\":" + number_text(sum.centre_y) +
                                   ",\"layers\":" + layers_json();
        std::lock_guard<std::mutex> g(v.lock_);
        v.view_line_ = line;
        // The same fields as in the event, kept as an object so that state_json can give them to a
        // page that comes after the event.
        v.view_fields_ = "{" + fields + "}";
        v.emit("view", fields);
    }

    std::string layers_json() const {
        json l = json::array();
        for (const std::string& n : layer_names) l.push_back({{"name", n}, {"on", !layers_off.count(n)}});
        return dump(l);
    }

    // Takes the band and the menu off the screen, in the reverse of the
    // order they went on, so the picture is the plot's again.
    void hide_overlays() {
        if (menu_open) close_menu();
        if (band_drawn) {
            show_cursor(false);
            xor_band();
            band_drawn = false;
            if (cursor_in) show_cursor(true);
        }
    }

    void xor_band() {
        // Drawn twice with the same ends, the line vanishes: colour 3 becomes 3 XOR 15 = 12, and
        // 12 XOR 15 is 3 again. Normal mode is set again at the end, or later drawing would be
        // XORed too.
        call("drv_set_color", {15});
        call("drv_set_xor_mode");
        call("drv_line", {band_x0, band_y0, band_x1, band_y1});
        call("drv_set_normal_mode");
    }

    void measure(const std::string& phase, int x, int y) {
        if (menu_open) return;
        show_cursor(false);
        if (phase == "start") {
            if (band_drawn) xor_band();
            band_x0 = band_x1 = x, band_y0 = band_y1 = y;
            measuring = true;
            band_drawn = false;
        } else if (measuring) {
            // The old line must be taken off before its ends are overwritten, as xor_band reads
            // them from the fields.
            if (band_drawn) xor_band();
            band_x1 = x, band_y1 = y;
            band_drawn = false;
            if (phase == "move") {
                xor_band();
                band_drawn = true;
            } else {
                // At the end the band stays off the screen; only the numbers sent below remain of
                // it.
                measuring = false;
            }
        }
        mouse_x = x, mouse_y = y;
        if (cursor_in) show_cursor(true);
        const auto [ax, ay] = to_drawing(band_x0, band_y0);
        const auto [bx, by] = to_drawing(band_x1, band_y1);
        // Both are in drawing units and directions: from (0, 0) to (3, 4) the distance is 5 and
        // the angle about 53.13 degrees, counted anticlockwise from the x axis. A band of no
        // length gives 0 for both.
        const double dist = std::hypot(bx - ax, by - ay);
        const double angle = std::atan2(by - ay, bx - ax) * 180 / 3.14159265358979323846;
        std::lock_guard<std::mutex> g(v.lock_);
        v.emit("measure", "\"distance\":" + number_text(dist) + ",\"angle\":" + number_text(angle) +
                              ",\"active\":" + (measuring ? "true" : "false"));
    }

    void open_menu(int x, int y) {
        if (menu_open) close_menu();
        // The band, and further down the cursor, must be off before the area is saved, or closing
        // the menu could bring a piece of them back into the picture.
        if (band_drawn) hide_overlays();
        menu.clear();
        menu.push_back({"Whole drawing", "home", ""});
        menu.push_back({std::string("Cursor: ") + (cursor_style ? "cross-hair" : "arrow"), "cursor", ""});
        menu.push_back({std::string("CPU: ") + (v.opt_.machine.config.cpu == pc::cpu_kind::x86 ? "x86" : "native"), "", ""});
        for (const std::string& n : layer_names) {
            // Three fixed items leave room for nine layers; further ones do not appear in the
            // menu, though layers_json still lists them.
            if (menu.size() >= 12) break;
            menu.push_back({std::string(layers_off.count(n) ? "[ ] " : "[x] ") + n.substr(0, 24), "layer", n});
        }
        // Eight pixels a character and eight on either side: the 18 characters of "Cursor:
        // cross-hair" make a menu 160 wide.
        size_t longest = 0;
        for (const menu_item& i : menu) longest = std::max(longest, i.text.size());
        // Whole bytes of 8 pixels: the area save works on bytes.
        menu_w = static_cast<int>(std::min<size_t>(longest * 8 + 16, 256));
        menu_w = (menu_w + 7) / 8 * 8;
        // Twelve rows an item, with four above and four below. The "row" and "top" of the event at
        // the end repeat these numbers and must change with them: item i begins 4 + 12 * i rows
        // below menu_y.
        menu_h = static_cast<int>(menu.size()) * 12 + 8;
        const int w = static_cast<int>(v.width_), h = static_cast<int>(v.height_);
        // Rounds down to a whole byte and keeps the menu on the screen: x = 635 on a screen 640
        // wide gives 632, and a menu 160 wide is moved to 480. The inner max keeps the upper bound
        // from falling below 0, for which std::clamp is undefined.
        menu_x = std::clamp(x / 8 * 8, 0, std::max(0, (w - menu_w) / 8 * 8));
        menu_y = std::clamp(y, 0, std::max(0, h - menu_h - 1));
        show_cursor(false);
        call("drv_save_area", {menu_x, menu_y, menu_x + menu_w - 1, menu_y + menu_h - 1});
        call("drv_clear_rect", {menu_x, menu_y, menu_x + menu_w - 1, menu_y + menu_h - 1});
        call("drv_set_color", {15});
        call("drv_set_normal_mode");
        // The frame: four one-pixel rectangles.
        call("drv_fill_rect", {menu_x, menu_y, menu_x + menu_w - 1, menu_y});
        call("drv_fill_rect", {menu_x, menu_y + menu_h - 1, menu_x + menu_w - 1, menu_y + menu_h - 1});
        call("drv_fill_rect", {menu_x, menu_y, menu_x, menu_y + menu_h - 1});
        call("drv_fill_rect", {menu_x + menu_w - 1, menu_y, menu_x + menu_w - 1, menu_y + menu_h - 1});
        for (size_t i = 0; i < menu.size(); ++i) {
            // An item without an action is there to be read: it has its own colour here and goes
            // out as not enabled below.
            call("drv_set_color", {menu[i].action.empty() ? 9 : 15});
            call("drv_text", {host::arg::text(menu[i].text), menu_x + 8, menu_y + 13 + static_cast<int>(i) * 12});
        }
        menu_open = true;
        if (cursor_in) show_cursor(true);
        json items = json::array();
        for (const menu_item& i : menu) items.push_back({{"text", i.text}, {"enabled", !i.action.empty()}});
        std::lock_guard<std::mutex> g(v.lock_);
        v.emit("menu", "\"open\":true,\"x\":" + std::to_string(menu_x) + ",\"y\":" + std::to_string(menu_y) +
                           ",\"w\":" + std::to_string(menu_w) + ",\"h\":" + std::to_string(menu_h) +
                           ",\"row\":12,\"top\":4,\"items\":" + dump(items));
    }

    void close_menu() {
        if (!menu_open) return;
        show_cursor(false);
        // Names no coordinates: it relies on the area open_menu saved. So there is one menu at a
        // time, and open_menu closes an open one before it saves again.
        call("drv_restore_area");
        menu_open = false;
        if (cursor_in) show_cursor(true);
        std::lock_guard<std::mutex> g(v.lock_);
        v.emit("menu", "\"open\":false");
    }

    void pick(size_t i) {
        // An index past the last item counts as a click beside the menu and just closes it.
        if (!menu_open || i >= menu.size()) return close_menu();
        const menu_item item = menu[i];
        // Closed before the action is carried out, so that a replot or a change of cursor starts
        // from the plain plot.
        close_menu();
        if (item.action == "home") {
            window.reset();
            replot();
        } else if (item.action == "cursor") {
            show_cursor(false);
            cursor_style = cursor_style ? 0 : 1;
            const int arm = static_cast<int>(std::max(v.width_, v.height_));
            call("drv_set_cursor_style", {cursor_style, arm});
            if (cursor_in) show_cursor(true);
        } else if (item.action == "layer") {
            if (layers_off.count(item.layer)) layers_off.erase(item.layer);
            else layers_off.insert(item.layer);
            // `window` is kept, so the view stays where it is while the layer goes or comes back;
            // "home" is what drops it.
            replot();
        }
    }

    void drawing_action(const json& a, bool another_move_follows) {
        const std::string what = a["do"];
        const int w = static_cast<int>(v.width_), h = static_cast<int>(v.height_);
        if (what == "mouse") {
            // Of three moves waiting together, to 10, 11 and 12, the cursor is drawn at 12 alone.
            // A move followed by another kind of action is carried out, as that action may depend
            // on it.
            if (another_move_follows) return;   // only the last place matters
            mouse_x = static_cast<int>(int_field(a, "x", 0, w - 1));
            mouse_y = static_cast<int>(int_field(a, "y", 0, h - 1));
            cursor_in = true;
            show_cursor(true);
        } else if (what == "leave") {
            if (cursor_in) show_cursor(false);
            cursor_in = false;
        } else if (what == "wheel") {
            if (menu_open) return;
            const int x = static_cast<int>(int_field(a, "x", 0, w - 1));
            const int y = static_cast<int>(int_field(a, "y", 0, h - 1));
            const int notches = static_cast<int>(int_field(a, "notches", -50, 50));
            if (notches == 0 || !window) return;
            const auto [ux, uy] = to_drawing(x, y);
            // One notch gives 1.25, a window a quarter wider; minus one gives 0.8.
            const double f = std::pow(zoom_per_notch, notches);   // > 1 zooms out
            auto [x1, y1, x2, y2] = *window;
            // Scales the distance of each edge from the point under the mouse, so that point stays
            // in place. With ux = 10, edges 0 and 40 and f = 1.25, the new edges are -2.5 and
            // 47.5, and 10 is still a quarter of the way across.
            const double nx1 = ux + (x1 - ux) * f, nx2 = ux + (x2 - ux) * f;
            const double ny1 = uy + (y1 - uy) * f, ny2 = uy + (y2 - uy) * f;
            // Far out the corners overflow, and far in they fall together. Either way the old
            // window stays; the sum finds an infinity or a NaN in the four numbers with one test.
            if (!std::isfinite(nx1 + nx2 + ny1 + ny2) || (nx1 == nx2 && ny1 == ny2)) return;
            window = std::make_tuple(nx1, ny1, nx2, ny2);
            replot();
        } else if (what == "pan") {
            if (menu_open || !window) return;
            const double dx = static_cast<double>(int_field(a, "dx", -65535, 65535));
            const double dy = static_cast<double>(int_field(a, "dy", -65535, 65535));
            const double k = sum.units_to_pixels > 0 ? sum.units_to_pixels : 1;
            auto [x1, y1, x2, y2] = *window;
            // The window moves against the picture: at k = 2, dragging 100 pixels to the right
            // takes 50 off both x values. For y the sign is the other way round, because screen y
            // grows downwards.
            window = std::make_tuple(x1 - dx / k, y1 + dy / k, x2 - dx / k, y2 + dy / k);
            replot();
        } else if (what == "home") {
            window.reset();
            replot();
        } else if (what == "measure") {
            const std::string phase = a.value("phase", "");
            if (phase != "start" && phase != "move" && phase != "end") throw std::runtime_error("'phase' is start, move or end");
            measure(phase, static_cast<int>(int_field(a, "x", 0, w - 1)), static_cast<int>(int_field(a, "y", 0, h - 1)));
        } else if (what == "menu") {
            open_menu(static_cast<int>(int_field(a, "x", 0, w - 1)), static_cast<int>(int_field(a, "y", 0, h - 1)));
        } else if (what == "menu_pick") {
            // The limit of 1000 just keeps the cast in range; pick itself compares the index with
            // the menu.
            pick(static_cast<size_t>(int_field(a, "item", 0, 1000)));
        } else if (what == "menu_close") {
            close_menu();
        }
    }
};

// ---- the host ------------------------------------------------------------------

namespace {

// post admits an action by these names before it is queued. A new branch in script_action or
// drawing_action needs its name here as well, or it is never reached.
const std::set<std::string> script_actions = {"run", "pause", "step", "run_to", "break"};
const std::set<std::string> drawing_actions = {"mouse", "leave", "wheel", "pan", "home",
                                               "measure", "menu", "menu_pick", "menu_close"};

} // namespace

view_host::view_host(view_options o) : opt_(std::move(o)) {
    m_ = std::make_unique<machine_side>(*this, opt_.machine);
    width_ = m_->m.board.width();
    height_ = m_->m.board.height();
    picture_.assign(size_t{width_} * height_, 0);
    // Both pictures start equal and all zero, the state that changed_rects compares the first
    // reading with.
    m_->shown = picture_;
    // Loaded on the caller's thread, so a file that cannot be read or parsed comes out as an
    // exception from the constructor, before the machine's thread exists.
    if (ends_with(opt_.file, ".dxf")) m_->load_drawing(opt_.file);
    else m_->load_script(opt_.file);
    text_screen_ = m_->m.board.text_screen();
    status_ = m_->drawing_mode ? "working" : m_->status_text();
}

// Joins the thread while the members it works on still exist; destroying a joinable std::thread
// would end the program.
view_host::~view_host() { stop(); }

void view_host::start() {
    // Set before the thread is made, so it needs no lock. `paused` matters to scripts only: a
    // drawing is plotted in either case.
    if (!opt_.paused && m_->script_mode) m_->running = true;
    thread_ = std::thread([this] { thread_main(); });
}

void view_host::stop() {
    {
        // The flag is set under the lock so that a thread which has just tested it, and is about
        // to sleep, cannot miss the wake-up.
        std::lock_guard<std::mutex> g(lock_);
        stopping_ = true;
    }
    actions_cv_.notify_all();
    events_cv_.notify_all();
    // Waits for the present slice or action to end. A second call finds nothing to join, so an
    // explicit stop followed by the destructor is in order. The machine's own thread must not call
    // this, as it cannot join itself.
    if (thread_.joinable()) thread_.join();
}

void view_host::emit(const std::string& type, const std::string& fields_json) {
    // The lock is held by the caller.
    ++seq_;
    // fields_json is the inside of an object, without braces: type "state" with "line":"x" gives
    // {"seq":7,"type":"state","line":"x"}. It is not checked here, so callers must pass finished
    // JSON. Numbers rise by one without holes, which events_after relies on to notice lost events.
    std::string j = "{\"seq\":" + std::to_string(seq_) + ",\"type\":\"" + type + "\"";
    if (!fields_json.empty()) j += "," + fields_json;
    j += "}";
    events_.push_back({seq_, std::move(j)});
    while (events_.size() > kept_events) events_.pop_front();
    events_cv_.notify_all();
}

// Returns an empty string when the action was queued, otherwise the reason it was not. Only the
// form and the name are checked here; a value out of range is found later on the machine's thread
// and reported as a console event.
std::string view_host::post(const std::string& action_json) {
    json a;
    try {
        a = json::parse(action_json);
    } catch (const json::exception&) {
        return "the action is not JSON";
    }
    if (!a.is_object() || !a.contains("do") || !a["do"].is_string()) return "an action is an object with \"do\"";
    const std::string what = a["do"];
    // script_mode is read without the lock because it does not change after construction.
    const bool known = m_->script_mode ? script_actions.count(what) : drawing_actions.count(what);
    if (!known) return "unknown action '" + what.substr(0, 32) + "' here";
    std::lock_guard<std::mutex> g(lock_);
    if (actions_.size() >= max_queued_actions) return "too many actions waiting";
    actions_.push_back(a.dump());
    actions_cv_.notify_all();
    return "";
}

void view_host::thread_main() {
    try {
        thread_loop();
    } catch (const std::exception& e) {
        // Whatever went wrong, the pages hear of it and the server goes on.
        std::lock_guard<std::mutex> g(lock_);
        status_ = std::string("vuv view: the machine stopped: ") + e.what();
        emit("status", "\"status\":" + js(status_) + ",\"error\":true");
        // An exception leaves thread_loop with busy_ still set; without this wait_idle would go on
        // taking the host for busy.
        busy_ = false;
    }
}

void view_host::thread_loop() {
    machine_side& m = *m_;
    // The first plot is made here, on the machine's thread, so the constructor does not wait for
    // it. The push that follows sends the first picture, also for a script that starts paused.
    if (m.drawing_mode) m.replot();
    m.push(true);
    for (;;) {
        std::deque<std::string> todo;
        {
            std::unique_lock<std::mutex> g(lock_);
            // With lines left to run the thread does not sleep: it takes whatever is queued,
            // perhaps nothing, and goes on to the next slice.
            const bool work = m.script_mode && m.running && !m.failed && m.next < m.lines.size();
            if (!work) {
                // Reached only after the push of the round before, so when wait_idle sees this
                // flag down, the events of the finished work are already out.
                busy_ = false;
                actions_cv_.wait(g, [&] { return stopping_ || !actions_.empty(); });
            }
            if (stopping_) return;
            // Empties the queue in one move, so the actions run without the lock and post need not
            // wait for them. The limit on waiting actions therefore counts those not yet taken.
            todo.swap(actions_);
            busy_ = true;
        }
        for (size_t i = 0; i < todo.size(); ++i) {
            const json a = json::parse(todo[i]);
            try {
                if (m.script_mode) {
                    m.script_action(a);
                } else {
                    bool follows = false;
                    if (a["do"] == "mouse" && i + 1 < todo.size()) follows = json::parse(todo[i + 1])["do"] == "mouse";
                    m.drawing_action(a, follows);
                }
            } catch (const std::exception& e) {
                // An action that the machine refused: say so, go on.
                std::lock_guard<std::mutex> g(lock_);
                emit("console", "\"lines\":[" + js(std::string("view: ") + e.what()) + "],\"dropped\":0");
            }
        }
        if (m.script_mode && m.running) m.run_slice_of_lines();
        // Asked after the slice, which may itself have ended the run; the last picture of a run
        // then goes out without waiting for the pacing.
        const bool idle = !(m.script_mode && m.running);
        m.push(idle);
    }
}

std::vector<event> view_host::events_after(uint64_t seq, std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> g(lock_);
    // Returns at once when newer events are already there. Otherwise it sleeps until an event, a
    // stop or the end of `wait`, and the last two give an empty result.
    events_cv_.wait_for(g, wait, [&] { return stopping_ || seq_ > seq; });
    std::vector<event> out;
    if (seq_ <= seq) return out;
    // With events 101 to 4196 kept, a reader at 50 gets a gap event numbered 100 and then 101
    // onwards. A reader at 100 has lost nothing, as 101 is the very next, and gets no gap.
    if (!events_.empty() && events_.front().seq > seq + 1) {
        // Older events are gone: the reader is told so (and fetches the
        // whole picture again), then gets what is kept.
        const uint64_t gap = events_.front().seq - 1;
        out.push_back({gap, "{\"seq\":" + std::to_string(gap) + ",\"type\":\"gap\"}"});
    }
    for (const event& e : events_)
        if (e.seq > seq) out.push_back(e);
    return out;
}

std::string view_host::state_json() const {
    std::lock_guard<std::mutex> g(lock_);
    json j;
    // Taken under the same lock as the rest, so a reader that goes on with events_after from this
    // number gets just what happened after this state.
    j["seq"] = seq_;
    j["mode"] = m_->script_mode ? "script" : "drawing";
    j["file"] = opt_.file;
    j["width"] = width_;
    j["height"] = height_;
    j["text"] = text_mode_;
    // Converted as js does for events, so a text reads the same whether it came from here or from
    // an event.
    j["screen"] = latin1(text_screen_);
    j["status"] = latin1(status_);
    j["view"] = view_line_;
    // Absent until a plot has succeeded, and so for a script.
    if (!view_fields_.empty()) j["viewmap"] = json::parse(view_fields_);
    j["cpu"] = opt_.machine.config.cpu == pc::cpu_kind::x86 ? "x86" : "native";
    if (m_->script_mode) {
        json listing = json::array();
        for (const std::string& l : m_->listing) listing.push_back(latin1(l));
        j["listing"] = std::move(listing);
        std::vector<unsigned> runnable;
        for (const host::script_line& l : m_->lines) runnable.push_back(l.number);
        j["runnable"] = runnable;
    }
    return dump(j);
}

std::string view_host::pixels(unsigned x0, unsigned y0, unsigned x1, unsigned y1) const {
    std::lock_guard<std::mutex> g(lock_);
    // Both corners belong to the rectangle: 0, 0, 7, 1 gives 16 bytes, row after row, one a pixel.
    // An empty result means the rectangle was refused, since an accepted one has at least one
    // pixel. The order tests also keep the unsigned subtractions below from wrapping.
    if (y0 > y1 || y1 >= height_ || x0 > x1 || x1 >= width_) return {};
    std::string out;
    out.reserve(size_t{x1 - x0 + 1} * (y1 - y0 + 1));
    for (unsigned y = y0; y <= y1; ++y) {
        out.append(reinterpret_cast<const char*>(picture_.data()) + size_t{y} * width_ + x0, x1 - x0 + 1);
    }
    return out;
}

bool view_host::wait_idle(std::chrono::milliseconds limit) {
    const clock_type::time_point until = clock_type::now() + limit;
    while (clock_type::now() < until) {
        {
            std::lock_guard<std::mutex> g(lock_);
            // Both are needed: an action just posted waits in the queue while busy_ is still down,
            // until the thread wakes and takes it. A running script counts as busy, so waiting on
            // a long one ends with the limit and false.
            if (!busy_ && actions_.empty()) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

bool view_host::stopped() const {
    std::lock_guard<std::mutex> g(lock_);
    return stopping_;
}

std::string view_host::status() const {
    std::lock_guard<std::mutex> g(lock_);
    return status_;
}

} // namespace vuv::view
