// The `vuv` command: runs host scripts against the driver on a simulated PC
// and shows what the board would show.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "driver/frame/dispatch.h"
#include "driver/frame/image_layout.h"
#include "host/driver_image.h"
#include "host/image_loader.h"
#include "host/script.h"
#include "host/session.h"
#include "native/guard_feed.h"
#include "native/runtime.h"
#include "pc/machine.h"

namespace {

const char* usage =
    "usage:\n"
    "  vuv run [--png FILE] [--dump-pixels FILE] [--stats] [--board WxHxP[@VERSION]] [--no-board]\n"
    "          [--board-refuses-read] [--board-sends N] [--trace] [--guard]\n"
    "          [--bios-mode N] [--image FILE] SCRIPT     (SCRIPT - reads standard input)\n"
    "  vuv info [--image FILE]\n"
    "  vuv image FILE                                     (writes the driver image)\n";

bool parse_u(const std::string& s, unsigned long& v) {
    try {
        size_t used = 0;
        v = std::stoul(s, &used, 0);
        return used == s.size();
    } catch (...) {
        return false;
    }
}

bool parse_board(const std::string& s, pc::zozavev_settings& dev) {
    const size_t x1 = s.find('x');
    const size_t x2 = x1 == std::string::npos ? x1 : s.find('x', x1 + 1);
    if (x2 == std::string::npos) return false;
    const size_t at = s.find('@', x2);
    unsigned long w, h, p, v = 0x0300;
    if (!parse_u(s.substr(0, x1), w) || !parse_u(s.substr(x1 + 1, x2 - x1 - 1), h) ||
        !parse_u(s.substr(x2 + 1, at == std::string::npos ? std::string::npos : at - x2 - 1), p))
        return false;
    if (at != std::string::npos && !parse_u(s.substr(at + 1), v)) return false;
    if (w > 0xFFFF || h > 0xFFFF || p > 0xFFFF || v > 0xFFFF) return false;
    dev.width = static_cast<uint16_t>(w);
    dev.height = static_cast<uint16_t>(h);
    dev.planes = static_cast<uint16_t>(p);
    dev.version = static_cast<int16_t>(static_cast<uint16_t>(v));
    return true;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

int cmd_info(const std::vector<uint8_t>& image) {
    namespace L = vuv::frame::image_layout;
    pc::machine m;
    vuv::native::runtime rt(m);
    vuv::host::session s(m, image);
    const vuv::host::handshake_result h = s.handshake(0xA55A);
    const uint16_t seg = s.image().segment;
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
    std::cout << "description: " << cstr_at(desc_seg, desc_off) << "\n"
              << "version: \"" << version << "\"\n"
              << "banner: " << banner << "\n"
              << "image_bytes: " << s.image().info.module_bytes << "\n"
              << "entry: jump to 0x" << std::hex << (m.mem.read16(seg, 1) + 3) << std::dec << "\n"
              << "data_segment: image paragraph " << (desc_seg - seg) << "\n"
              << "resident_paragraphs: " << h.ax << "\n"
              << "table: offset 0x" << std::hex << h.table_off << std::dec << ", 52 slots\n";
    for (unsigned k = 0; k < vuv::frame::slot_count; ++k) {
        const uint16_t entry = m.mem.read16(h.table_seg, static_cast<uint16_t>(h.table_off + 2 * k));
        // Bytes the slot removes, read from the return that follows its gate.
        const uint8_t op = m.mem.read8(h.table_seg, static_cast<uint16_t>(entry + 6));
        const unsigned removed = op == 0xCA ? m.mem.read16(h.table_seg, static_cast<uint16_t>(entry + 7)) : 0;
        std::cout << "  " << k << " " << vuv::frame::slot_table[k].name << " words=" << removed / 2
                  << (vuv::frame::slot_built(k) ? " built" : " not-built") << "\n";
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
    pc::machine_config cfg;
    std::string png, dump, script_path;
    bool stats = false;
    bool trace = false;
    bool guard = false;
    std::vector<uint8_t> image = vuv::host::driver_image();
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* what) -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(std::string(what) + " needs a value");
            return argv[++i];
        };
        if (a == "--png") png = value("--png");
        else if (a == "--dump-pixels") dump = value("--dump-pixels");
        else if (a == "--stats") stats = true;
        else if (a == "--trace") trace = true;
        else if (a == "--guard") guard = true;
        else if (a == "--no-board") cfg.device_present = false;
        else if (a == "--board-refuses-read") cfg.device.refuse_read = true;
        else if (a == "--board-sends") {
            unsigned long v;
            if (!parse_u(value("--board-sends"), v) || v > 36) throw std::runtime_error("--board-sends wants 0 to 36 bytes");
            cfg.device.short_count = static_cast<uint16_t>(v);
        }
        else if (a == "--board") {
            if (!parse_board(value("--board"), cfg.device)) throw std::runtime_error("--board wants WxHxP[@VERSION]");
        } else if (a == "--bios-mode") {
            unsigned long v;
            if (!parse_u(value("--bios-mode"), v) || v > 0xFF) throw std::runtime_error("--bios-mode wants a mode number");
            cfg.bios_mode = static_cast<uint8_t>(v);
        } else if (a == "--image") image = read_file(value("--image"));
        else if (!a.empty() && a[0] == '-' && a != "-") throw std::runtime_error("unknown option " + a);
        else if (script_path.empty()) script_path = a;
        else throw std::runtime_error("one script at a time");
    }
    if (script_path.empty()) throw std::runtime_error("no script given");

    std::string text;
    if (script_path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        const std::vector<uint8_t> bytes = read_file(script_path);
        text.assign(bytes.begin(), bytes.end());
    }
    const std::string name = script_path == "-" ? "<stdin>" : script_path;

    std::vector<vuv::host::script_line> lines;
    try {
        std::istringstream in(text);
        lines = vuv::host::parse_script(in);
    } catch (const vuv::host::script_error& e) {
        std::cerr << name << ":" << e.line() << ": " << e.what() << "\n";
        return 1;
    }

    pc::machine m(cfg);
    vuv::native::runtime rt(m);
    vuv::host::session s(m, image);
    // --guard: the driver may write only the window while a session shows
    // the planes, its DOS blocks, its data and each call's output bytes.
    vuv::native::guard_feed feed(rt.guard());
    if (guard) {
        rt.guard().enable(true);
        s.set_observer(&feed);
    }
    s.handshake(0xA55A);
    vuv::host::script_runner runner(s, std::cout);
    runner.set_trace(trace);
    try {
        runner.run(lines);
    } catch (const vuv::host::script_error& e) {
        std::cout.flush();
        std::cerr << name << ":" << e.line() << ": " << e.what() << "\n";
        return 1;
    }
    if (!png.empty()) vuv::host::write_png(m.board, png);
    if (!dump.empty()) {
        std::ofstream f(dump);
        if (!f) throw std::runtime_error("cannot write " + dump);
        vuv::host::write_pixel_dump(m.board, f);
    }
    if (stats) vuv::host::write_stats(m.board, std::cout);
    if (guard) return report_findings(rt.guard().findings);
    return 0;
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
        if (cmd == "info") {
            std::vector<uint8_t> image = vuv::host::driver_image();
            if (argc == 4 && std::string(argv[2]) == "--image") image = read_file(argv[3]);
            else if (argc != 2) { std::cerr << usage; return 2; }
            return cmd_info(image);
        }
        if (cmd == "image" && argc == 3) {
            const std::vector<uint8_t> image = vuv::host::driver_image();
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
