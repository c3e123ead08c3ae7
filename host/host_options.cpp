#include "host/host_options.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "host/driver_image.h"
#include "host/genuine_image.h"
#include "host/host_format.h"

namespace vuv::host {

namespace {

// Reads a number at s[i] (decimal, or 0x and hex digits) and moves i past
// it; the hex digits stop at the first non-digit, so "0x400x300x4" reads
// as three numbers.
bool scan_number(const std::string& s, size_t& i, unsigned long& v) {
    const bool hex = i + 2 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
                     std::isxdigit(static_cast<unsigned char>(s[i + 2])) != 0;
    if (hex) i += 2;
    const size_t start = i;
    uint64_t n = 0;
    for (; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        unsigned d;
        if (std::isdigit(c) != 0) d = c - '0';
        else if (hex && std::isxdigit(c) != 0) d = static_cast<unsigned>(std::tolower(c) - 'a' + 10);
        else break;
        n = n * (hex ? 16 : 10) + d;
        if (n > 0xFFFFFFFFu) return false;
    }
    v = static_cast<unsigned long>(n);
    return i > start;
}

} // namespace

bool parse_unsigned(const std::string& s, unsigned long& v) {
    size_t i = 0;
    unsigned long n = 0;
    if (!scan_number(s, i, n) || i != s.size()) return false;
    v = n;
    return true;
}

bool parse_board(const std::string& s, pc::zozavev_settings& dev) {
    unsigned long n[4] = {0, 0, 0, 0x0300};
    size_t i = 0;
    for (int k = 0; k < 3; ++k) {
        if (k > 0 && (i >= s.size() || s[i++] != 'x')) return false;
        if (!scan_number(s, i, n[k]) || n[k] > 0xFFFF) return false;
    }
    if (i < s.size() && s[i] == '@') {
        ++i;
        if (!scan_number(s, i, n[3]) || n[3] > 0xFFFF) return false;
    }
    if (i != s.size()) return false;
    dev.width = static_cast<uint16_t>(n[0]);
    dev.height = static_cast<uint16_t>(n[1]);
    dev.planes = static_cast<uint16_t>(n[2]);
    dev.version = static_cast<uint16_t>(n[3]);
    return true;
}

bool parse_cpu(const std::string& s, pc::cpu_kind& cpu) {
    if (s == "native") cpu = pc::cpu_kind::native;
    else if (s == "x86") cpu = pc::cpu_kind::x86;
    else return false;
    return true;
}

std::vector<uint8_t> default_image(pc::cpu_kind cpu) {
    return cpu == pc::cpu_kind::x86 ? genuine_image() : driver_image();
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> machine_options::image_to_load() const {
    return image.empty() ? default_image(config.cpu) : image;
}

std::string machine_options::command_line() const {
    const pc::machine_config d;
    const pc::zozavev_settings& b = config.device;
    std::string s;
    auto add = [&](const std::string& o) { s += (s.empty() ? "" : " ") + o; };
    if (b.width != d.device.width || b.height != d.device.height || b.planes != d.device.planes ||
        b.version != d.device.version) {
        add("--board " + std::to_string(b.width) + "x" + std::to_string(b.height) + "x" + std::to_string(b.planes) +
            "@0x" + hex4(b.version));
    }
    if (!config.device_present) add("--no-board");
    if (b.refuses_read) add("--board-refuses-read");
    if (b.sends != d.device.sends) add("--board-sends " + std::to_string(b.sends));
    if (config.bios_mode != d.bios_mode) add("--bios-mode " + std::to_string(config.bios_mode));
    if (config.cpu == pc::cpu_kind::x86) add("--cpu x86");
    return s;
}

const char* const machine_options_usage =
    "[--board WxHxP[@VERSION]] [--no-board] [--board-refuses-read] [--board-sends N]\n"
    "          [--bios-mode N] [--cpu native|x86] [--image FILE] [--png FILE] [--png-scale N] [--crop X Y W H]";

std::string option_value(int argc, char** argv, int& i) {
    if (i + 1 >= argc) throw std::runtime_error(std::string(argv[i]) + " needs a value");
    return argv[++i];
}

bool parse_machine_option(int argc, char** argv, int& i, machine_options& o) {
    const std::string a = argv[i];
    auto value = [&] { return option_value(argc, argv, i); };
    pc::machine_config& c = o.config;
    unsigned long v = 0;
    if (parse_png_option(argc, argv, i, o.png)) return true;
    if (a == "--png") {
        o.png_path = value();
    } else if (a == "--board") {
        const std::string b = value();
        if (!parse_board(b, c.device)) throw std::runtime_error("--board wants WxHxP[@VERSION], not " + excerpt(b));
    } else if (a == "--no-board") {
        c.device_present = false;
    } else if (a == "--board-refuses-read") {
        c.device.refuses_read = true;
    } else if (a == "--board-sends") {
        if (!parse_unsigned(value(), v) || v > 36) throw std::runtime_error("--board-sends wants 0 to 36 bytes");
        c.device.sends = static_cast<uint16_t>(v);
    } else if (a == "--bios-mode") {
        if (!parse_unsigned(value(), v) || v > 0xFF) throw std::runtime_error("--bios-mode wants a mode number");
        c.bios_mode = static_cast<uint8_t>(v);
    } else if (a == "--cpu") {
        // native: the driver built for this host, behind gates; x86: the
        // genuine real-mode image on the emulated 386.
        if (!parse_cpu(value(), c.cpu)) throw std::runtime_error("--cpu wants native or x86");
    } else if (a == "--image") {
        o.image = read_file(value());
    } else {
        return false;
    }
    return true;
}

void parse_machine_options(const std::vector<std::string>& words, machine_options& o) {
    std::vector<std::string> list{"vuv"};
    list.insert(list.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& w : list) argv.push_back(w.data());
    const int argc = static_cast<int>(argv.size());
    for (int i = 1; i < argc; ++i) {
        if (!parse_machine_option(argc, argv.data(), i, o)) throw std::runtime_error("unknown option " + excerpt(argv[i]));
    }
}

void apply_script_options(const std::string& first_line, machine_options& o) {
    const std::string head = "# options:";
    if (first_line.compare(0, head.size(), head) != 0) return;
    std::vector<std::string> words;
    std::string w;
    for (const char c : first_line.substr(head.size())) {
        if (c == ' ' || c == '\t' || c == '\r') {
            if (!w.empty()) words.push_back(std::move(w));
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty()) words.push_back(std::move(w));
    static const char* const taken[] = {"--board",     "--no-board", "--board-refuses-read",
                                        "--board-sends", "--bios-mode", "--cpu"};
    for (const std::string& word : words) {
        if (word.compare(0, 2, "--") != 0) continue;   // a value
        if (std::find(std::begin(taken), std::end(taken), word) == std::end(taken)) {
            throw std::runtime_error("the options line names the machine only (--board, --no-board, "
                                     "--board-refuses-read, --board-sends, --bios-mode, --cpu), not " +
                                     excerpt(word));
        }
    }
    try {
        parse_machine_options(words, o);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string("the options line: ") + e.what());
    }
}

} // namespace vuv::host
