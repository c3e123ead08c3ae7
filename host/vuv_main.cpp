// The `vuv` command: runs host scripts against the driver on a simulated PC
// and shows what the board would show.
#include <cstdio>
#include <unistd.h>

#include <filesystem>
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
#include "host/png.h"
#include "host/plot/plot.h"
#include "host/rig.h"
#include "host/script.h"
#include "host/session.h"
#include "host/slot_reference.h"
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
        const vuv::host::slot_spec* sig = vuv::host::find_slot_spec(k);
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

int cmd_run(int argc, char** argv) {
    vuv::host::machine_options mo;
    // The machine options as given, to lay over what the script asks for.
    std::vector<std::string> machine_words;
    std::string dump, script_path;
    bool stats = false;
    auto trace = vuv::host::run_options::trace_form::off;
    bool warn = false;
    bool guard = false;
    std::string frames_dir;
    unsigned frames_every = 1;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const int first = i;
        if (vuv::host::parse_machine_option(argc, argv, i, mo)) {
            machine_words.insert(machine_words.end(), argv + first, argv + i + 1);
            continue;
        }
        if (a == "--dump-pixels") dump = vuv::host::option_value(argc, argv, i);
        else if (a == "--stats") stats = true;
        else if (a == "--trace") trace = vuv::host::run_options::trace_form::text;
        else if (a == "--trace=json") trace = vuv::host::run_options::trace_form::json;
        else if (a == "--warn") warn = true;
        else if (a == "--guard") guard = true;
        else if (a == "--frames") frames_dir = vuv::host::option_value(argc, argv, i);
        else if (a == "--frames-every") {
            const std::string v = vuv::host::option_value(argc, argv, i);
            unsigned long n = 0;
            if (!vuv::host::parse_unsigned(v, n)) throw std::runtime_error("--frames-every wants a number, not " + vuv::host::excerpt(v));
            if (n < 1 || n > 0xFFFFFFFFul) throw std::runtime_error(vuv::host::outside_range("--frames-every", v, 1, 0xFFFFFFFFll));
            frames_every = static_cast<unsigned>(n);
        }
        else if (!a.empty() && a[0] == '-' && a != "-") throw std::runtime_error("unknown option " + a);
        else if (script_path.empty()) script_path = a;
        else throw std::runtime_error("one script at a time");
    }
    if (script_path.empty()) throw std::runtime_error("no script given");
    if (frames_every != 1 && frames_dir.empty()) throw std::runtime_error("--frames-every needs --frames DIR");
    if (!frames_dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(frames_dir, ec);
        if (!std::filesystem::is_directory(frames_dir)) {
            throw std::runtime_error("--frames " + frames_dir + ": not a directory" +
                                     (ec ? std::string(" (") + ec.message() + ")" : std::string()));
        }
    }

    // The script is checked in one pass, which keeps its lines packed, and
    // run from them in a second: a file is read once for its first line and
    // once whole, a pipe or standard input is kept as the first pass reads it.
    vuv::host::script_file file(script_path);
    std::istream& text = file.stream();
    const std::string name = script_path == "-" ? "<stdin>" : script_path;
    // One pass over the script, then back to its start. False when a line
    // was bad: its error is reported, or the failed read that cut it short.
    auto pass = [&](const auto& read) {
        try {
            read();
        } catch (const vuv::host::script_error& e) {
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
        vuv::host::machine_options from_script;
        try {
            vuv::host::apply_script_options(first_line, from_script);
        } catch (const std::runtime_error& e) {
            std::cerr << name << ":1: " << e.what() << "\n";
            return 1;
        }
        vuv::host::parse_machine_options(machine_words, from_script);
        mo = std::move(from_script);
    }
    const std::string& png = mo.png_path;
    const vuv::host::png_options& png_opts = mo.png;

    vuv::host::checked_script checked;
    if (!pass([&] { checked = vuv::host::check_script(text); })) return 1;
    // The script's own file, beside which its files lie. Standard input and
    // a pipe (/dev/stdin, /dev/fd/63) have none: their files lie in the
    // working directory. /dev/stdin naming a file stands for that file.
    std::string own_file;
    if (file.is_file() && script_path != "-") {
        own_file = script_path;
        if (own_file.rfind("/dev/", 0) == 0 || own_file.rfind("/proc/", 0) == 0) {
            std::error_code ec;
            own_file = std::filesystem::canonical(own_file, ec).string();
        }
    }
    // Refused before the run rather than after it.
    if (!png.empty()) vuv::host::check_png_target(png, own_file);

    if (guard && mo.config.cpu != pc::cpu_kind::native) {
        throw std::runtime_error("--guard watches the native build only");
    }
    vuv::host::rig_options ro = vuv::host::rig_options_of(mo);
    // --guard: the driver may write only the window while a session shows
    // the planes, its DOS blocks, its data and each call's output bytes.
    ro.guard = guard;
    ro.handshake = false;
    vuv::host::rig rig(ro);
    try {
        rig.handshake();
    } catch (const pc::cpu_fault& e) {
        std::cerr << name << ": " << e.what() << "\n";
        return 1;
    }
    pc::machine& m = rig.machine();
    // A crop off the screen would fail at the first picture, after the run.
    vuv::host::check_crop(png_opts, m.board.width(), m.board.height());
    vuv::host::script_runner runner(rig.session(), std::cout);
    vuv::host::run_options opt;
    opt.script_name = name;
    if (!own_file.empty()) {
        const size_t slash = own_file.rfind('/');
        opt.base_dir = slash == std::string::npos ? "." : own_file.substr(0, slash == 0 ? 1 : slash);
        opt.script_path = own_file;
    }
    opt.warn = warn;
    opt.warnings = &std::cerr;
    opt.trace = trace;
    opt.png = png_opts;
    opt.frames_dir = frames_dir;
    opt.frames_every = frames_every;
    if (isatty(STDERR_FILENO)) opt.progress = &std::cerr;
    runner.set_options(opt);
    runner.set_state_reader(rig.state_reader());
    if (!pass([&] { runner.run(checked); })) return 1;
    runner.finish_frames();
    if (!png.empty()) {
        vuv::host::check_png_target(png, opt.script_path);
        vuv::host::write_png(png, m.board, png_opts);
    }
    if (!dump.empty()) {
        std::ofstream f(dump);
        if (!f) throw std::runtime_error("cannot write " + dump);
        vuv::host::write_pixel_dump(m.board, f);
    }
    if (stats) vuv::host::write_stats(m.board, std::cout);
    if (guard) return report_findings(rig.runtime().guard().findings);
    return 0;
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

// The subcommands: the usage text, `vuv help` and the dispatch all read
// this one list.
const std::vector<subcommand>& subcommands() {
    static const std::vector<subcommand> table = {
        {"run", "[MACHINE OPTIONS] [--dump-pixels FILE] [--stats] [--trace[=json]] [--warn] [--guard] [--frames DIR [--frames-every N]] SCRIPT",
         "SCRIPT - reads standard input; a first line \"# options: ...\" gives its machine options; --frames "
         "writes DIR/frame-000001.png on after every Nth call that drew", cmd_run},
        {"plot", "FILE.dxf [MACHINE OPTIONS] [--script OUT.vuv] [--layers A,B] [--window X1 Y1 X2 Y2]",
         "draws a DXF drawing", vuv::plot::plot_command},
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
