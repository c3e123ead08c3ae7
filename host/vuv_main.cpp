// The `vuv` command: runs host scripts against the driver on a simulated PC
// and shows what the board would show.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/frame/dispatch.h"
#include "driver/frame/image_layout.h"
#include "host/driver_image.h"
#include "host/genuine_image.h"
#include "host/driver_state.h"
#include "host/guard_feed.h"
#include "host/host_format.h"
#include "host/host_options.h"
#include "host/image_loader.h"
#include "host/line_editor.h"
#include "host/png.h"
#include "host/plot/plot.h"
#include "host/rig.h"
#include "host/script.h"
#include "host/session.h"
#include "host/slot_reference.h"
#include "host/view/view_command.h"
#include "native/runtime.h"
#include "pc/machine.h"

namespace {

// A subcommand of `vuv`: its name, what follows the name, one line of help
// and the code that runs it (argv[1] is the name).
struct subcommand {
    const char* name;
    const char* usage;
    const char* help;
    int (*run)(int argc, char** argv);
};

// The usage text and the pieces of it, from the table of subcommands below.
std::string usage_text();
const subcommand* find_subcommand(const std::string& name);
std::string subcommand_help(const subcommand& c);

int cmd_info(const std::vector<uint8_t>& image) {
    namespace L = vuv::frame::image_layout;
    pc::machine m;
    const vuv::host::loaded_image img = vuv::host::load_image(m, image);
    const uint16_t seg = img.segment;
    // Texts are read no further than this, whatever the image holds.
    constexpr uint16_t longest_text = 200, banner_end = 400;
    auto cstr_at = [&](uint16_t sg, uint16_t off) {
        std::string t;
        for (uint16_t i = 0; i < longest_text; ++i) {
            const uint8_t c = m.mem.read8(sg, static_cast<uint16_t>(off + i));
            if (c == 0) break;
            t += static_cast<char>(c);
        }
        return t;
    };
    const uint16_t desc_off = m.mem.read16(seg, L::description_ptr_offset);
    const uint16_t desc_seg = m.mem.read16(seg, L::description_ptr_offset + 2);
    std::string version = cstr_at(desc_seg, L::version_offset);
    while (!version.empty() && (version.back() == '\n' || version.back() == '\r')) version.pop_back();
    std::string banner;
    for (uint16_t i = L::banner_offset; i < banner_end; ++i) {
        const char c = static_cast<char>(m.mem.read8(seg, i));
        if (c == '$') break;
        banner += c;
    }
    while (!banner.empty() && (banner.back() == '\n' || banner.back() == '\r')) banner.pop_back();
    // The near jump's displacement counts from the end of its three bytes.
    const auto entry_at = static_cast<uint16_t>(m.mem.read16(seg, L::jump_offset + 1) + L::jump_offset + 3);
    const bool gates = m.mem.read8(seg, entry_at) == pc::cpu::gate_bytes[0] &&
                       m.mem.read8(seg, static_cast<uint16_t>(entry_at + 1)) == pc::cpu::gate_bytes[1];
    const auto data_paragraph = static_cast<uint16_t>(desc_seg - seg);
    std::cout << "description: " << cstr_at(desc_seg, desc_off) << "\n"
              << "version: \"" << version << "\"\n"
              << "banner: " << banner << "\n"
              << "image: "
              << (gates ? "gates into the native build (runs on the simulated PC's native CPU only)"
                        : "genuine 16-bit real-mode driver; needs an 80386 or later")
              << "\n"
              << "image_bytes: " << img.info.module_bytes << "\n"
              << "entry: jump to 0x" << vuv::hex(entry_at, 4) << "\n";

    // The image answers the handshake on the CPU it is made for: the
    // gates on the native one, the genuine code on the emulated 386.
    vuv::host::rig_options ro;
    ro.config.cpu = gates ? pc::cpu_kind::native : pc::cpu_kind::x86;
    ro.image = image;
    ro.handshake = false;
    vuv::host::rig rig(ro);
    const vuv::host::handshake_result h = rig.handshake();
    const uint16_t resident = h.ax, table_off = h.table_off;
    // The entries are read from the image as loaded, before any call ran.
    const uint16_t table_seg = seg;
    std::string resident_note;
    if (gates) {
        std::cout << "data_segment: image paragraph " << data_paragraph << ", " << L::data_bytes << " bytes\n";
    } else {
        // The sizes of the genuine code's parts come from its link.
        resident_note = " (driver_entry's answer on the emulated 386)";
        std::cout << "x86_emulator: " << pc::x86_cpu::emulator() << "\n";
        if (image == vuv::host::genuine_image()) {
            const vuv::host::genuine_layout& g = vuv::host::genuine_image_layout();
            std::cout << "code: " << g.code << " bytes\n"
                      << "constants: " << g.constants << " bytes\n"
                      << "data: " << g.data << " bytes\n"
                      << "bss: " << g.bss << " bytes\n"
                      << "stack: " << g.stack << " bytes\n"
                      << "data_segment: image paragraph " << data_paragraph << ", " << g.data_segment_bytes
                      << " bytes\n";
        } else {
            // Another build's file: the header's sizes, the data segment taken to its last paragraph.
            const uint32_t data_len = img.paragraphs * 16u - data_paragraph * 16u;
            std::cout << "data_segment: image paragraph " << data_paragraph << ", up to " << data_len
                      << " bytes (from the MZ header)\n";
        }
    }
    std::cout << "dos_block: " << img.paragraphs << " paragraphs (load module and "
              << img.info.min_extra_paragraphs << " more)\n"
              << "resident_paragraphs: " << resident << resident_note << "\n"
              << "table: offset 0x" << vuv::hex(table_off, 4) << ", " << vuv::frame::slot_count << " slots\n";
    for (unsigned k = 0; k < vuv::frame::slot_count; ++k) {
        const uint16_t entry = m.mem.read16(table_seg, static_cast<uint16_t>(table_off + 2 * k));
        // Bytes the slot removes, read from the return in its entry point.
        constexpr uint8_t retf_n = 0xCA;   // RETF n; a plain RETF removes nothing
        const uint8_t op = m.mem.read8(table_seg, static_cast<uint16_t>(entry + L::entry_return_at));
        const unsigned removed =
            op == retf_n ? m.mem.read16(table_seg, static_cast<uint16_t>(entry + L::entry_return_at + 1)) : 0;
        const vuv::host::slot_signature* sig = vuv::host::find_slot_signature(k);
        std::cout << "  " << k << " " << vuv::frame::slot_table[k].name << " words=" << removed / 2;
        if (sig != nullptr) std::cout << "  " << vuv::host::script_signature(*sig);
        std::cout << "\n";
    }
    return 0;
}

// Every access the guard stopped, on standard error; 1 if there was one.
int report_findings(const std::vector<vuv::native::write_finding>& findings) {
    constexpr size_t shown = 20;
    for (size_t i = 0; i < findings.size() && i < shown; ++i) {
        const vuv::native::write_finding& f = findings[i];
        const std::string slot = f.slot < 0 ? "driver_entry" : vuv::frame::slot_table[f.slot].name;
        std::cerr << "guard: " << slot << (f.read ? std::string(" read") : " wrote 0x" + vuv::hex(f.value, 2))
                  << " at 0x" << vuv::hex(f.address, 5) << "\n";
    }
    if (findings.size() > shown) std::cerr << "guard: ... and " << findings.size() - shown << " more\n";
    if (!findings.empty()) std::cerr << "guard: " << findings.size() << " accesses stopped\n";
    return findings.empty() ? 0 : 1;
}

// What `vuv run` and `vuv shell` are asked for on their command lines.
struct run_args {
    vuv::host::machine_options mo;
    // The machine options as given, to lay over what the script asks for.
    std::vector<std::string> machine_words;
    std::string dump, script_path, frames_dir;
    unsigned frames_every = 1;
    bool stats = false, warn = false, guard = false;
    vuv::host::run_options::trace_form trace = vuv::host::run_options::trace_form::off;
};

run_args parse_run_args(int argc, char** argv) {
    run_args r;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const int first = i;
        if (vuv::host::parse_machine_option(argc, argv, i, r.mo)) {
            r.machine_words.insert(r.machine_words.end(), argv + first, argv + i + 1);
            continue;
        }
        if (a == "--dump-pixels") r.dump = vuv::host::option_value(argc, argv, i);
        else if (a == "--stats") r.stats = true;
        else if (a == "--trace") r.trace = vuv::host::run_options::trace_form::text;
        else if (a == "--trace=json") r.trace = vuv::host::run_options::trace_form::json;
        else if (a == "--warn") r.warn = true;
        else if (a == "--guard") r.guard = true;
        else if (a == "--frames") r.frames_dir = vuv::host::option_value(argc, argv, i);
        else if (a == "--frames-every") {
            const std::string v = vuv::host::option_value(argc, argv, i);
            unsigned long n = 0;
            if (!vuv::host::parse_unsigned(v, n)) {
                throw std::runtime_error("--frames-every wants a number, not " + vuv::host::excerpt(v));
            }
            if (n < 1 || n > 0xFFFFFFFFul) {
                throw std::runtime_error(vuv::host::outside_range("--frames-every", v, 1, 0xFFFFFFFFll));
            }
            r.frames_every = static_cast<unsigned>(n);
        }
        else if (!a.empty() && a[0] == '-' && a != "-") throw std::runtime_error("unknown option " + a);
        else if (r.script_path.empty()) r.script_path = a;
        else throw std::runtime_error("one script at a time");
    }
    if (r.frames_every != 1 && r.frames_dir.empty()) throw std::runtime_error("--frames-every needs --frames DIR");
    if (!r.frames_dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(r.frames_dir, ec);
        if (!std::filesystem::is_directory(r.frames_dir)) {
            throw std::runtime_error("--frames " + r.frames_dir + ": not a directory" +
                                     (ec ? std::string(" (") + ec.message() + ")" : std::string()));
        }
    }
    return r;
}

// Standard error in large writes, for a run whose warnings nobody watches
// arrive: a script can warn on most of its lines, and a system call each
// cost the benchmark scene a fifth of its drawing. What it holds goes out
// before anything the run prints on standard output (which is tied to it)
// or says on standard error, and at its end, so that the two read in the
// order of the lines when they go to one place.
class batched_stderr final : public std::streambuf {
public:
    batched_stderr() { setp(buf_, buf_ + sizeof buf_); }
    ~batched_stderr() override { sync(); }
    batched_stderr(const batched_stderr&) = delete;
    batched_stderr& operator=(const batched_stderr&) = delete;

protected:
    int sync() override {
        if (pptr() == pbase()) return 0;
        // Taken out first: writing to std::cerr flushes standard output,
        // which flushes this again.
        const std::string pending(pbase(), pptr());
        setp(buf_, buf_ + sizeof buf_);
        std::cerr.write(pending.data(), static_cast<std::streamsize>(pending.size()));
        std::cerr.flush();
        return 0;
    }
    int_type overflow(int_type c) override {
        sync();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }

private:
    char buf_[1 << 16];
};

// The machine a run builds and the runner on it, from its options and the
// script's first line; what is left to do when the lines have run.
class run_host {
public:
    // `own_file`: the script's file, beside which its files lie ("" for
    // standard input and pipes). `batch_warnings`: a script that runs whole
    // may hold its warnings for a larger write, unless a terminal shows
    // them; one that runs as its lines arrive answers each line at once.
    run_host(run_args& a, const std::string& name, const std::string& own_file, bool batch_warnings = false)
        : a_(a) {
        if (!a.mo.png_path.empty()) vuv::host::check_png_target(a.mo.png_path, own_file);
        if (a.guard && a.mo.config.cpu != pc::cpu_kind::native) {
            throw std::runtime_error("--guard watches the native build only");
        }
        vuv::host::rig_options ro = vuv::host::rig_options_of(a.mo);
        // --guard: the driver may write only the window while a session shows
        // the planes, its DOS blocks, its data and each call's output bytes.
        ro.guard = a.guard;
        ro.handshake = false;
        rig_ = std::make_unique<vuv::host::rig>(ro);
        rig_->handshake();
        pc::machine& m = rig_->machine();
        // A crop off the screen would fail at the first picture, after the run.
        vuv::host::check_crop(a.mo.png, m.board.width(), m.board.height());
        runner_ = std::make_unique<vuv::host::script_runner>(rig_->session(), std::cout);
        opt_.script_name = name;
        if (!own_file.empty()) {
            const size_t slash = own_file.rfind('/');
            opt_.base_dir = slash == std::string::npos ? "." : own_file.substr(0, slash == 0 ? 1 : slash);
            opt_.script_path = own_file;
        }
        opt_.warn = a.warn;
        if (batch_warnings && !isatty(STDERR_FILENO)) {
            opt_.warnings = &batched_;
            std::cout.tie(&batched_);
        } else {
            opt_.warnings = &std::cerr;
        }
        opt_.trace = a.trace;
        opt_.png = a.mo.png;
        opt_.frames_dir = a.frames_dir;
        opt_.frames_every = a.frames_every;
        runner_->set_options(opt_);
        runner_->set_state_reader(rig_->state_reader());
    }
    ~run_host() {
        flush_warnings();
        if (std::cout.tie() == &batched_) std::cout.tie(nullptr);
    }
    run_host(const run_host&) = delete;
    run_host& operator=(const run_host&) = delete;
    vuv::host::script_runner& runner() { return *runner_; }
    // Before anything else goes to standard error.
    void flush_warnings() { batched_.flush(); }
    void show_progress() {
        if (!isatty(STDERR_FILENO)) return;
        opt_.progress = &std::cerr;
        runner_->set_options(opt_);
    }
    // The pictures, dumps and counters asked for; the exit status.
    int finish() {
        flush_warnings();
        pc::machine& m = rig_->machine();
        runner_->finish_frames();
        if (!a_.mo.png_path.empty()) {
            vuv::host::check_png_target(a_.mo.png_path, opt_.script_path);
            vuv::host::write_png(a_.mo.png_path, m.board, a_.mo.png);
        }
        if (!a_.dump.empty()) {
            std::ofstream f(a_.dump);
            if (!f) throw std::runtime_error("cannot write " + a_.dump);
            vuv::host::write_pixel_dump(m.board, f);
        }
        if (a_.stats) vuv::host::write_stats(m.board, std::cout);
        if (a_.guard) return report_findings(rig_->runtime().guard().findings);
        return 0;
    }

private:
    run_args& a_;
    batched_stderr batch_;
    std::ostream batched_{&batch_};
    std::unique_ptr<vuv::host::rig> rig_;
    std::unique_ptr<vuv::host::script_runner> runner_;
    vuv::host::run_options opt_;
};

// The machine options of a script's first line, laid under the command line's.
void apply_first_line(run_args& a, const std::string& first_line) {
    vuv::host::machine_options from_script;
    vuv::host::apply_script_options(first_line, from_script);
    vuv::host::parse_machine_options(a.machine_words, from_script);
    a.mo = std::move(from_script);
}


// A script from a pipe, a terminal or a device runs line by line as the
// lines arrive; only the line being read is held. Status 1 when any line
// failed, after the rest have run.
int run_as_it_arrives(run_args& a, vuv::host::script_file& file, const std::string& name) {
    vuv::host::line_source lines(file.stream());
    std::string first;
    bool have_first = false;
    const auto read_line = [&](std::string& out) {
        try {
            if (!lines.next(out)) {
                file.check_read();
                return false;
            }
            return true;
        } catch (const vuv::host::script_error& e) {
            // A line past the limit cannot be found the end of: stop there.
            std::cout.flush();
            std::cerr << name << ":" << e.line() << ": " << e.what() << "\n";
            lines.stop();
            return false;
        }
    };
    have_first = read_line(first);
    if (lines.stopped()) return 1;
    try {
        apply_first_line(a, have_first ? first : std::string());
    } catch (const std::runtime_error& e) {
        std::cerr << name << ":1: " << e.what() << "\n";
        return 1;
    }
    std::unique_ptr<run_host> host;
    try {
        host = std::make_unique<run_host>(a, name, std::string());
    } catch (const pc::cpu_fault& e) {
        std::cerr << name << ": " << e.what() << "\n";
        return 1;
    }
    bool given_first = !have_first;
    const bool ran = vuv::host::run_each_line(host->runner(), name, [&](std::string& out) {
        if (!given_first) {
            given_first = true;
            out = first;
            return true;
        }
        return read_line(out);
    }, nullptr);
    const int status = host->finish();
    return !ran || lines.stopped() ? 1 : status;
}

int cmd_run(int argc, char** argv) {
    run_args a = parse_run_args(argc, argv);
    if (a.script_path.empty()) throw std::runtime_error("no script given");
    // Results and traces in large writes where no terminal shows them: a
    // JSON trace is some 300 bytes a call, and a system call each 4 KB
    // cost the benchmark scene a tenth of its drawing.
    // (The C library would ignore the size without a buffer of the caller's.)
    static char out_buffer[1 << 16];
    if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);

    vuv::host::script_file file(a.script_path);
    const std::string name = a.script_path == "-" ? "<stdin>" : a.script_path;
    // What cannot be read twice runs as it arrives, so that a pipe or a
    // terminal answers each line at once.
    if (!file.is_file()) return run_as_it_arrives(a, file, name);

    // A file is checked in one pass, which keeps its lines packed, and run
    // from them in a second: read once for its first line and once whole.
    std::istream& text = file.stream();
    std::unique_ptr<run_host> host;
    // One pass over the script, then back to its start. False when a line
    // was bad: its error is reported, or the failed read that cut it short.
    auto pass = [&](const auto& read) {
        try {
            read();
        } catch (const vuv::host::script_error& e) {
            if (host) host->flush_warnings();
            file.check_read();
            std::cout.flush();
            std::cerr << name << ":" << e.line() << ": " << e.what() << "\n";
            return false;
        }
        file.check_read();
        file.rewind();
        return true;
    };

    // A first line "# options: ..." names the machine the script was made
    // for (`vuv plot --script` writes one); options on the command line
    // still have the last word.
    {
        std::string first_line;
        if (!pass([&] { first_line = vuv::host::first_script_line(text); })) return 1;
        try {
            apply_first_line(a, first_line);
        } catch (const std::runtime_error& e) {
            std::cerr << name << ":1: " << e.what() << "\n";
            return 1;
        }
    }

    vuv::host::checked_script checked;
    if (!pass([&] { checked = vuv::host::check_script(text); })) return 1;
    // The script's own file, beside which its files lie. /dev/stdin naming
    // a file stands for that file; standard input given as - has none.
    std::string own_file;
    if (a.script_path != "-") {
        own_file = a.script_path;
        if (own_file.rfind("/dev/", 0) == 0 || own_file.rfind("/proc/", 0) == 0) {
            std::error_code ec;
            own_file = std::filesystem::canonical(own_file, ec).string();
        }
    }
    try {
        host = std::make_unique<run_host>(a, name, own_file, true);
    } catch (const pc::cpu_fault& e) {
        std::cerr << name << ": " << e.what() << "\n";
        return 1;
    }
    host->show_progress();
    if (!pass([&] { host->runner().run(checked); })) return 1;
    return host->finish();
}

// `vuv shell`: a prompt that runs each line as it is typed, with line
// editing, history and completion; `help NAME` shows the reference.
int cmd_shell(int argc, char** argv) {
    run_args a = parse_run_args(argc, argv);
    if (!a.script_path.empty()) throw std::runtime_error("vuv shell takes no script (vuv run runs one)");
    apply_first_line(a, std::string());
    run_host host(a, "vuv", std::string());
    std::vector<std::string> words;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const vuv::host::slot_signature& sl : vuv::host::slot_catalogue()) words.emplace_back(sl.name);
    for (const vuv::host::command_def& c : vuv::host::script_runner::command_table()) {
        if (std::find(words.begin(), words.end(), c.name) == words.end()) words.emplace_back(c.name);
        if (c.sub != nullptr) pairs.emplace_back(c.name, c.sub);
    }
    vuv::host::line_editor editor(words, pairs);
    if (isatty(STDIN_FILENO)) std::cout << "vuv shell: one slot call or host command a line; help NAME; Ctrl-D ends\n";
    const auto help = [](const std::string& line) {
        const size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line.compare(at, 4, "help") != 0) return false;
        const size_t rest = line.find_first_not_of(" \t", at + 4);
        if (at + 4 < line.size() && line[at + 4] != ' ' && line[at + 4] != '\t') return false;
        std::string name = rest == std::string::npos ? std::string() : line.substr(rest);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        if (name.empty()) {
            std::cout << vuv::host::help_overview();
            return true;
        }
        const std::string entry = vuv::host::help_entry(name);
        if (entry.empty()) {
            throw std::runtime_error("no slot or command " + vuv::host::excerpt(name) +
                                     vuv::host::did_you_mean(vuv::host::nearest_names(name)));
        }
        std::cout << entry;
        return true;
    };
    const bool ran = vuv::host::run_each_line(host.runner(), "vuv", [&](std::string& l) { return editor.next(l); }, help);
    const int status = host.finish();
    return ran ? status : 1;
}

int cmd_help(int argc, char** argv) {
    if (argc == 2) {
        std::cout << usage_text() << "\n" << vuv::host::help_overview();
        return 0;
    }
    std::string name = argv[2];
    for (int i = 3; i < argc; ++i) name += std::string(" ") + argv[i];
    if (const subcommand* c = find_subcommand(name)) {
        std::cout << subcommand_help(*c);
        return 0;
    }
    const std::string entry = vuv::host::help_entry(name);
    if (!entry.empty()) {
        std::cout << entry;
        return 0;
    }
    std::cerr << "vuv help: unknown slot or command " << vuv::host::excerpt(name)
              << vuv::host::did_you_mean(vuv::host::nearest_names(name)) << "\n";
    return 1;
}

int cmd_diff(int argc, char** argv) {
    std::vector<std::string> files;
    std::string out;
    vuv::host::png_options crop;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (a == "--crop") {
            int at = i;
            vuv::host::parse_png_option(argc, argv, at, crop);
            i = at;
        } else if (!a.empty() && a[0] == '-') {
            std::cerr << "vuv diff: unknown option or missing value: " << vuv::host::excerpt(a) << "\n" << usage_text();
            return 2;
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) {
        std::cerr << usage_text();
        return 2;
    }
    return vuv::host::diff_command(files[0], files[1], out, std::cout, std::cerr, crop);
}

int cmd_info_command(int argc, char** argv) {
    std::vector<uint8_t> image = vuv::host::genuine_image();
    if (argc == 4 && std::string(argv[2]) == "--image") image = vuv::host::read_image_file(argv[3]);
    else if (argc != 2) { std::cerr << usage_text(); return 2; }
    return cmd_info(image);
}

int cmd_image(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << usage_text();
        return 2;
    }
    const std::vector<uint8_t>& image = vuv::host::genuine_image();
    std::ofstream f(argv[2], std::ios::binary);
    f.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!f) throw std::runtime_error(std::string("cannot write ") + argv[2]);
    return 0;
}

#ifdef VUV_VIEW_PROGRAM
// `vuv view` in the program beside this one that carries it (see the
// top-level CMakeLists.txt: the web server's libraries would cost every
// other command's start-up more than all the rest of it). The same process
// goes on with the same command line, so whoever started it still holds
// its pid, its output and its exit status.
int cmd_view_apart(int argc, char** argv) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw std::runtime_error("cannot find the program vuv view runs in: /proc/self/exe: " + ec.message());
    const std::string program = (self.parent_path() / VUV_VIEW_PROGRAM).string();
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    std::cout.flush();
    execv(program.c_str(), args.data());
    throw std::runtime_error("cannot start " + program + ", the program vuv view runs in: " + std::strerror(errno));
}
#endif

// The subcommands: the usage text, `vuv help` and the dispatch all read
// this one list.
const std::vector<subcommand>& subcommands() {
    static const std::vector<subcommand> table = {
        {"run", "[MACHINE OPTIONS] [--dump-pixels FILE] [--stats] [--trace[=json]] [--warn] [--guard] [--frames DIR [--frames-every N]] SCRIPT",
         "SCRIPT - reads standard input; a first line \"# options: ...\" gives its machine options; --frames "
         "writes DIR/frame-000001.png on after every Nth call that drew", cmd_run},
        {"shell", "[MACHINE OPTIONS] [--stats] [--trace[=json]] [--warn] [--guard] [--frames DIR]",
         "runs each line as it is typed, with line editing, history, completion and help NAME", cmd_shell},
        {"plot", "FILE.dxf [MACHINE OPTIONS] [--script OUT.vuv] [--layers A,B] [--window X1 Y1 X2 Y2]",
         "draws a DXF drawing", vuv::plot::plot_command},
        {"view", "[MACHINE OPTIONS] [--port N] [--paused] FILE.vuv|FILE.dxf",
         "the board live in a browser on 127.0.0.1",
#ifdef VUV_VIEW_PROGRAM
         cmd_view_apart},
#else
         vuv::view::view_command},
#endif
        {"info", "[--image FILE]", "the genuine image's layout, or FILE's", cmd_info_command},
        {"help", "[NAME]", "every slot and command, or one", cmd_help},
        {"diff", "A.png B.png [--out D.png] [--crop X Y W H]", "exit 0 equal, 1 different, 2 trouble; --crop compares "
         "that part of both", cmd_diff},
        {"image", "FILE", "writes the genuine driver image", cmd_image},
    };
    return table;
}

const subcommand* find_subcommand(const std::string& name) {
    for (const subcommand& c : subcommands())
        if (name == c.name) return &c;
    return nullptr;
}

// "  vuv NAME USAGE", then the help in parentheses from column 53 (on the
// next line when the usage reaches it), broken at spaces so that no line is
// wider than 98 characters.
std::string usage_lines(const subcommand& c) {
    constexpr size_t help_column = 53, width = 98;
    std::string out = std::string("  vuv ") + c.name + " " + c.usage;
    size_t line_start = 0;
    const std::string help = std::string("(") + c.help + ")";
    for (size_t at = 0; at < help.size();) {
        const size_t used = out.size() - line_start;
        if (used < help_column) {
            out.append(help_column - used, ' ');
        } else {
            out += "\n";
            line_start = out.size();
            out.append(help_column, ' ');
        }
        size_t end = help.size();
        if (end - at > width - help_column) {
            const size_t space = help.rfind(' ', at + width - help_column);
            if (space != std::string::npos && space > at) end = space;
        }
        out.append(help, at, end - at);
        at = end + 1;
    }
    return out + "\n";
}

std::string machine_options_block() {
    return std::string("MACHINE OPTIONS:\n          ") + vuv::host::machine_options_usage + "\n";
}

// `vuv help NAME` for a subcommand: its line, and the machine options if it takes them.
std::string subcommand_help(const subcommand& c) {
    const bool machine = std::string_view(c.usage).find("MACHINE OPTIONS") != std::string_view::npos;
    return usage_lines(c) + (machine ? machine_options_block() : std::string());
}

std::string usage_text() {
    std::string out = "usage:\n";
    for (const subcommand& c : subcommands()) out += usage_lines(c);
    return out + machine_options_block();
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::string cmd = argc < 2 ? std::string() : argv[1];
        if (cmd == "--help" || cmd == "-h") {
            std::cout << usage_text();
            return 0;
        }
        if (cmd == "--version") {
            std::string v = vuv::frame::image_layout::version_text;
            v.erase(0, v.find_first_not_of(' '));
            v.erase(v.find_last_not_of(" \r\n") + 1);
            std::cout << "vuv " << v << " (the driver it builds and runs; " << vuv::frame::slot_count << " slots)\n";
            return 0;
        }
        if (const subcommand* c = find_subcommand(cmd)) {
            // `vuv NAME --help` anywhere among its words is `vuv help NAME`.
            for (int i = 2; i < argc; ++i) {
                const std::string_view a = argv[i];
                if (a == "--help" || a == "-h") {
                    std::cout << subcommand_help(*c);
                    return 0;
                }
            }
            return c->run(argc, argv);
        }
        std::cerr << usage_text();
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "vuv: " << e.what() << "\n";
        return 1;
    }
}
