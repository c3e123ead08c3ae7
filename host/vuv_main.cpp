// The `vuv` command: runs host scripts against the driver on a simulated PC
// and shows what the board would show.
#include <cstdio>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/frame/dispatch.h"
#include "driver/frame/image_layout.h"
#include "host/driver_image.h"
#include "host/genuine_image.h"
#include "host/driver_state.h"
#include "host/host_format.h"
#include "host/host_options.h"
#include "host/image_loader.h"
#include "host/png.h"
#include "host/plot/plot.h"
#include "host/script.h"
#include "host/session.h"
#include "host/slot_reference.h"
#include "native/guard_feed.h"
#include "native/runtime.h"
#include "pc/machine.h"

namespace {

const std::string usage = std::string(
    "usage:\n"
    "  vuv run [MACHINE OPTIONS] [--dump-pixels FILE] [--stats] [--trace[=json]] [--warn] [--guard] SCRIPT\n"
    "                                                     (SCRIPT - reads standard input; a first line\n"
    "                                                     \"# options: ...\" gives its machine options)\n"
    "  vuv plot FILE.dxf [MACHINE OPTIONS] [--script OUT.vuv] [--layers A,B] [--window X1 Y1 X2 Y2]\n"
    "                                                     (draws a DXF drawing)\n"
    "  vuv info [--image FILE]                            (the genuine image's layout, or FILE's)\n"
    "  vuv help [NAME]                                    (every slot and command, or one)\n"
    "  vuv diff A.png B.png [--out D.png]                 (exit 0 equal, 1 different, 2 trouble)\n"
    "  vuv image FILE                                     (writes the genuine driver image)\n"
    "MACHINE OPTIONS:\n"
    "          ") + vuv::host::machine_options_usage + "\n";

int cmd_info(const std::vector<uint8_t>& image) {
    namespace L = vuv::frame::image_layout;
    pc::machine m;
    const vuv::host::loaded_image img = vuv::host::load_image(m, image);
    const uint16_t seg = img.segment;
    auto cstr_at = [&](uint16_t sg, uint16_t off) {
        std::string t;
        for (uint16_t i = 0; i < 200; ++i) {
            const uint8_t c = m.mem.read8(sg, static_cast<uint16_t>(off + i));
            if (c == 0) break;
            t += static_cast<char>(c);
        }
        return t;
    };
    const uint16_t desc_off = m.mem.read16(seg, 3), desc_seg = m.mem.read16(seg, 5);
    std::string version = cstr_at(desc_seg, L::version_offset);
    while (!version.empty() && (version.back() == '\n' || version.back() == '\r')) version.pop_back();
    std::string banner;
    for (uint16_t i = 7; i < 400; ++i) {
        const char c = static_cast<char>(m.mem.read8(seg, i));
        if (c == '$') break;
        banner += c;
    }
    while (!banner.empty() && (banner.back() == '\n' || banner.back() == '\r')) banner.pop_back();
    const auto entry_at = static_cast<uint16_t>(m.mem.read16(seg, 1) + 3);
    const bool gates =
        m.mem.read8(seg, entry_at) == 0x0F && m.mem.read8(seg, static_cast<uint16_t>(entry_at + 1)) == 0x0B;
    const auto data_paragraph = static_cast<uint16_t>(desc_seg - seg);
    std::cout << "description: " << cstr_at(desc_seg, desc_off) << "\n"
              << "version: \"" << version << "\"\n"
              << "banner: " << banner << "\n"
              << "image: "
              << (gates ? "gates into the native build (runs on the simulated PC's native CPU only)"
                        : "genuine 16-bit real-mode driver; needs an 80386 or later")
              << "\n"
              << "image_bytes: " << img.info.module_bytes << "\n"
              << "entry: jump to 0x" << std::hex << entry_at << std::dec << "\n";

    uint16_t resident = 0, table_off = 0, table_seg = 0;
    std::string resident_note;
    if (gates) {
        vuv::native::runtime rt(m);
        vuv::host::session s(m, image);
        const vuv::host::handshake_result h = s.handshake(0xA55A);
        resident = h.ax;
        table_off = h.table_off;
        table_seg = h.table_seg;
        std::cout << "data_segment: image paragraph " << data_paragraph << ", " << L::data_bytes << " bytes\n";
    } else {
        // The genuine code answers the handshake itself, on the emulated
        // 386; the sizes of its parts come from its link.
        pc::machine_config x86_cfg;
        x86_cfg.cpu = pc::cpu_kind::x86;
        pc::machine x86_pc(x86_cfg);
        vuv::host::session xs(x86_pc, image);
        const vuv::host::handshake_result h = xs.handshake(0xA55A);
        resident = h.ax;
        resident_note = " (driver_entry's answer on the emulated 386)";
        table_off = h.table_off;
        table_seg = seg;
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
              << "table: offset 0x" << std::hex << table_off << std::dec << ", 52 slots\n";
    for (unsigned k = 0; k < vuv::frame::slot_count; ++k) {
        const uint16_t entry = m.mem.read16(table_seg, static_cast<uint16_t>(table_off + 2 * k));
        // Bytes the slot removes, read from the return in its entry point.
        const uint8_t op = m.mem.read8(table_seg, static_cast<uint16_t>(entry + L::entry_return_at));
        const unsigned removed =
            op == 0xCA ? m.mem.read16(table_seg, static_cast<uint16_t>(entry + L::entry_return_at + 1)) : 0;
        const vuv::host::slot_spec* sig = vuv::host::find_slot_spec(k);
        std::cout << "  " << k << " " << vuv::frame::slot_table[k].name << " words=" << removed / 2
                  << (vuv::frame::slot_built(k) ? " built" : " not-built");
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
        char where[16];
        std::snprintf(where, sizeof where, "0x%05X", static_cast<unsigned>(f.address));
        const std::string slot = f.slot < 0 ? "driver_entry" : vuv::frame::slot_table[f.slot].name;
        char value[8];
        std::snprintf(value, sizeof value, "0x%02X", f.value);
        std::cerr << "guard: " << slot << (f.read ? std::string(" read") : " wrote " + std::string(value)) << " at "
                  << where << "\n";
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
        else if (!a.empty() && a[0] == '-' && a != "-") throw std::runtime_error("unknown option " + a);
        else if (script_path.empty()) script_path = a;
        else throw std::runtime_error("one script at a time");
    }
    if (script_path.empty()) throw std::runtime_error("no script given");

    // The script is checked in one pass and run in a second, each reading
    // it line by line: a file is read twice, standard input is kept.
    std::string piped;
    std::unique_ptr<std::istream> text;
    if (script_path == "-") {
        piped.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        text = std::make_unique<std::istringstream>(std::move(piped));
    } else {
        auto f = std::make_unique<std::ifstream>(script_path, std::ios::binary);
        if (!*f) throw std::runtime_error("cannot read " + script_path);
        text = std::move(f);
    }
    const std::string name = script_path == "-" ? "<stdin>" : script_path;

    // A first line "# options: ..." names the machine the script was made
    // for (`vuv plot --script` writes one); options on the command line
    // still have the last word.
    {
        std::string first_line;
        std::getline(*text, first_line);
        text->clear();
        text->seekg(0);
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
    const std::vector<uint8_t> image = mo.image_to_load();
    const pc::machine_config& cfg = mo.config;
    const std::string& png = mo.png_path;
    const vuv::host::png_options& png_opts = mo.png;

    unsigned total_lines = 0;
    try {
        total_lines = vuv::host::check_script(*text);
    } catch (const vuv::host::script_error& e) {
        std::cerr << name << ":" << e.line() << ": " << e.what() << "\n";
        return 1;
    }
    text->clear();
    text->seekg(0);

    pc::machine m(cfg);
    vuv::native::runtime rt(m);
    vuv::host::session s(m, image);
    if (guard && cfg.cpu != pc::cpu_kind::native) throw std::runtime_error("--guard watches the native build only");
    // --guard: the driver may write only the window while a session shows
    // the planes, its DOS blocks, its data and each call's output bytes.
    vuv::native::guard_feed feed(rt.guard());
    if (guard) {
        rt.guard().enable(true);
        s.set_observer(&feed);
    }
    try {
        s.handshake(0xA55A);
    } catch (const pc::cpu_fault& e) {
        std::cerr << name << ": " << e.what() << "\n";
        return 1;
    }
    vuv::host::script_runner runner(s, std::cout);
    vuv::host::run_options opt;
    opt.script_name = name;
    if (script_path != "-") {
        const size_t slash = script_path.rfind('/');
        opt.base_dir = slash == std::string::npos ? "." : script_path.substr(0, slash == 0 ? 1 : slash);
    }
    opt.warn = warn;
    opt.warnings = &std::cerr;
    opt.trace = trace;
    opt.png = png_opts;
    if (isatty(STDERR_FILENO)) opt.progress = &std::cerr;
    runner.set_options(opt);
    runner.set_state_reader(cfg.cpu == pc::cpu_kind::x86 ? vuv::host::genuine_state_reader(s, image)
                                                         : vuv::host::native_state_reader(rt, s));
    try {
        runner.run(*text, total_lines);
    } catch (const vuv::host::script_error& e) {
        std::cout.flush();
        std::cerr << name << ":" << e.line() << ": " << e.what() << "\n";
        return 1;
    }
    if (!png.empty()) vuv::host::write_png(png, m.board, png_opts);
    if (!dump.empty()) {
        std::ofstream f(dump);
        if (!f) throw std::runtime_error("cannot write " + dump);
        vuv::host::write_pixel_dump(m.board, f);
    }
    if (stats) vuv::host::write_stats(m.board, std::cout);
    if (guard) return report_findings(rt.guard().findings);
    return 0;
}

int cmd_help(int argc, char** argv) {
    if (argc == 2) {
        std::cout << vuv::host::help_overview();
        return 0;
    }
    std::string name = argv[2];
    for (int i = 3; i < argc; ++i) name += std::string(" ") + argv[i];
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
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--out") {
            out = vuv::host::option_value(argc, argv, i);
        } else if (!a.empty() && a[0] == '-') {
            throw std::runtime_error("unknown option " + a);
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) {
        std::cerr << usage;
        return 2;
    }
    // Like diff(1): 2 when a picture cannot be read, so that trouble is not
    // taken for a difference.
    vuv::host::grey_picture a, b;
    try {
        a = vuv::host::read_png(files[0]);
        b = vuv::host::read_png(files[1]);
    } catch (const std::exception& e) {
        std::cerr << "vuv diff: " << e.what() << "\n";
        return 2;
    }
    const vuv::host::picture_diff d = vuv::host::compare_pictures(a, b);
    std::cout << vuv::host::describe_diff(d, a, b) << "\n";
    if (!out.empty()) vuv::host::write_diff_png(out, a, b);
    return d.differing == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc < 2) {
            std::cerr << usage;
            return 2;
        }
        const std::string cmd = argv[1];
        if (cmd == "run") return cmd_run(argc, argv);
        if (cmd == "help") return cmd_help(argc, argv);
        if (cmd == "diff") return cmd_diff(argc, argv);
        if (cmd == "plot") return vuv::plot::plot_command(argc, argv);
        if (cmd == "info") {
            std::vector<uint8_t> image = vuv::host::genuine_image();
            if (argc == 4 && std::string(argv[2]) == "--image") image = vuv::host::read_file(argv[3]);
            else if (argc != 2) { std::cerr << usage; return 2; }
            return cmd_info(image);
        }
        if (cmd == "image" && argc == 3) {
            const std::vector<uint8_t>& image = vuv::host::genuine_image();
            std::ofstream f(argv[2], std::ios::binary);
            f.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
            if (!f) throw std::runtime_error(std::string("cannot write ") + argv[2]);
            return 0;
        }
        std::cerr << usage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "vuv: " << e.what() << "\n";
        return 1;
    }
}
