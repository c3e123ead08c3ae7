/*
 * Turns command-line words, or the options line at the head of a script, into a machine_options
 * record, and writes the machine's settings back as options. Both routes end in
 * parse_machine_option, which takes one option with its value, so they share the same checks. The
 * parsers of single values return false and leave the wording to their callers, which throw
 * std::runtime_error with a text for the user. An image file is read and checked as soon as its
 * option is met.
 */
#include "host/host_options.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "host/driver_image.h"
#include "host/genuine_image.h"
#include "host/host_format.h"
#include "host/image_loader.h"

namespace vuv::host {

namespace {

// Reads a number at s[i] (decimal, or 0x and hex digits) and moves i past
// it; the hex digits stop at the first non-digit, so "0x400x300x4" reads
// as three numbers.
bool scan_number(const std::string& s, size_t& i, unsigned long& v) {
    // The prefix counts only with a hex digit behind it. A bare "0x" reads as the number 0 and
    // stops at the x, which parse_unsigned then refuses as left-over text.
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
        // Checked after each digit, so n is at most 0xFFFFFFFF before the next multiplication and
        // the 64-bit value cannot overflow, however long the text is.
        if (n > 0xFFFFFFFFu) return false;
    }
    v = static_cast<unsigned long>(n);
    // False when there was no digit at all; v is then 0, not a number that was read.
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

// Reads "640x400x4@0x0200" as width 640, height 400, 4 planes and version 0x0200. The numbers are
// gathered in n first, so dev is untouched unless the whole text is good.
bool parse_board(const std::string& s, pc::zozavev_settings& dev) {
    // The last entry is the version a board gets when the text has no @ part; it replaces whatever
    // version dev had.
    unsigned long n[4] = {0, 0, 0, 0x0300};
    size_t i = 0;
    for (int k = 0; k < 3; ++k) {
        // The i++ steps over the separator, which is wanted before the second and third numbers
        // only.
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

// An empty result means that the size fits; otherwise it is the message, to which the caller adds
// the option's name.
std::string board_size_problem(unsigned w, unsigned h) {
    if (w <= largest_screen_side && h <= largest_screen_side) return "";
    const std::string most = std::to_string(largest_screen_side);
    return "a board shows at most " + most + " x " + most + " pixels (its frame buffer holds no more), not " +
           std::to_string(w) + " x " + std::to_string(h);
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

std::vector<uint8_t> read_image_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    // One byte more than the largest image tells a larger file (or a
    // device without end) from one of that size, without reading it all.
    std::vector<uint8_t> out(max_image_bytes + 1);
    size_t have = 0;
    int error = 0;
    // read may return less than was asked for, so it is repeated until the file ends or the spare
    // byte is filled. A call interrupted by a signal is simply made again.
    while (have < out.size()) {
        const ssize_t got = ::read(fd, out.data() + have, out.size() - have);
        if (got < 0 && errno == EINTR) continue;
        // Saved at once, because the close below may change errno.
        if (got < 0) error = errno;
        if (got <= 0) break;
        have += static_cast<size_t>(got);
    }
    ::close(fd);
    if (error != 0) throw std::runtime_error("cannot read " + path + ": " + std::strerror(error));
    if (have == 0) throw std::runtime_error("the image " + path + " is empty");
    if (have > max_image_bytes) {
        throw std::runtime_error("the image " + path + " is larger than " + std::to_string(max_image_bytes) +
                                 " bytes, more than real-mode memory holds");
    }
    out.resize(have);
    try {
        // Called for its checks alone: the parsed result is dropped, and a malformed file is
        // reported here with its path.
        parse_mz(out);
    } catch (const image_error& e) {
        throw std::runtime_error("the image " + path + ": " + e.what());
    }
    return out;
}

std::vector<uint8_t> machine_options::image_to_load() const {
    // Empty can stand for "no --image given" because read_image_file throws on an empty file.
    return image.empty() ? default_image(config.cpu) : image;
}

// Compares with a default machine_config and names only what differs, so a default machine gives
// an empty string. The image and the picture options are not included.
std::string machine_options::command_line() const {
    const pc::machine_config d;
    const pc::zozavev_settings& b = config.device;
    std::string s;
    auto add = [&](const std::string& o) { s += (s.empty() ? "" : " ") + o; };
    // --board takes the size and version together, so a change in one of them writes all four, the
    // version in the hex form that parse_board reads.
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

// Leaves i on the value, so that the caller's own ++i goes on to the next option.
std::string option_value(int argc, char** argv, int& i) {
    if (i + 1 >= argc) throw std::runtime_error(std::string(argv[i]) + " needs a value");
    return argv[++i];
}

namespace {

// The number an option takes, 0 to `hi`.
unsigned long number_option(const std::string& option, const std::string& text, unsigned long hi) {
    unsigned long v = 0;
    if (!parse_unsigned(text, v)) throw std::runtime_error(option + " wants a number, not " + excerpt(text));
    if (v > hi) throw std::runtime_error(outside_range(option, excerpt(text), 0, static_cast<long long>(hi)));
    return v;
}

} // namespace

// Handles the option at argv[i] and returns false for a word it does not know, which lets a tool
// try options of its own. A known option with a bad or missing value throws instead.
bool parse_machine_option(int argc, char** argv, int& i, machine_options& o) {
    const std::string a = argv[i];
    // Called only in the branches whose option has a value, as each call consumes a word.
    auto value = [&] { return option_value(argc, argv, i); };
    pc::machine_config& c = o.config;
    if (parse_png_option(argc, argv, i, o.png)) return true;
    if (a == "--png") {
        o.png_path = value();
    } else if (a == "--board") {
        const std::string b = value();
        if (!parse_board(b, c.device)) throw std::runtime_error("--board wants WxHxP[@VERSION], not " + excerpt(b));
        const std::string too_big = board_size_problem(c.device.width, c.device.height);
        if (!too_big.empty()) throw std::runtime_error("--board: " + too_big);
    } else if (a == "--no-board") {
        c.device_present = false;
    } else if (a == "--board-refuses-read") {
        c.device.refuses_read = true;
    } else if (a == "--board-sends") {
        // The upper bound also ensures that the narrowing cast loses nothing; the same holds for
        // --bios-mode.
        c.device.sends = static_cast<uint16_t>(number_option(a, value(), 36));
    } else if (a == "--bios-mode") {
        c.bios_mode = static_cast<uint8_t>(number_option(a, value(), 0xFF));
    } else if (a == "--cpu") {
        // native: the driver built for this host, behind gates; x86: the
        // genuine real-mode image on the emulated 386.
        if (!parse_cpu(value(), c.cpu)) throw std::runtime_error("--cpu wants native or x86");
    } else if (a == "--image") {
        o.image = read_image_file(value());
    } else {
        return false;
    }
    return true;
}

// Options ahead of a bad word have already been applied to o when this throws.
void parse_machine_options(const std::vector<std::string>& words, machine_options& o) {
    // The first entry fills the place of the program's name, which the loop below skips.
    std::vector<std::string> list{"vuv"};
    list.insert(list.end(), words.begin(), words.end());
    std::vector<char*> argv;
    // These pointers go into the strings of list, which must not grow or change from here on.
    // There is no closing null pointer: the end is known by argc alone.
    for (std::string& w : list) argv.push_back(w.data());
    const int argc = static_cast<int>(argv.size());
    for (int i = 1; i < argc; ++i) {
        if (!parse_machine_option(argc, argv.data(), i, o)) throw std::runtime_error("unknown option " + excerpt(argv[i]));
    }
}

// Does nothing unless the line starts with exactly "# options:". The rest is split at blanks, with
// no quoting, so a value cannot contain a space.
void apply_script_options(const std::string& first_line, machine_options& o) {
    const std::string head = "# options:";
    if (first_line.compare(0, head.size(), head) != 0) return;
    std::vector<std::string> words;
    std::string w;
    for (const char c : first_line.substr(head.size())) {
        // The carriage return counts as a blank, so a script with CRLF line ends does not get it
        // stuck to its last word.
        if (c == ' ' || c == '\t' || c == '\r') {
            if (!w.empty()) words.push_back(std::move(w));
            // A string that was moved from has no specified content, so it is emptied before the
            // next word.
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty()) words.push_back(std::move(w));
    // Checked before anything is parsed, so a line with --image is refused without opening the
    // file.
    static const char* const taken[] = {"--board",     "--no-board", "--board-refuses-read",
                                        "--board-sends", "--bios-mode", "--cpu"};
    for (const std::string& word : words) {
        // A stray word that is no option's value passes here and is left for parse_machine_options
        // to judge.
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
