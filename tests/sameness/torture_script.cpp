/*
 * Builds random but repeatable host scripts, and odd board configurations to run them on, from a
 * seed. torture_script asks a writer for one action at a time; an action becomes a DOS command, a
 * handshake or a slot call, and slot_line fills in a call's arguments from the slot's signature.
 * The choices come from a single random stream, so adding, removing or reordering a draw changes
 * the rest of the script for a given seed. torture_config uses a stream of its own, so its draws
 * leave the script alone.
 */
#include "tests/sameness/torture_script.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

#include "driver/frame/dispatch.h"
#include "host/slot_catalogue.h"
#include "tests/robustness/harness.h"

namespace vuv::sameness {

namespace {

class writer {
public:
    explicit writer(uint32_t seed) : src_(seed) {}

    uint8_t byte() { return src_.byte(); }
    uint16_t word() { return src_.word(); }

    // Mostly on the screen, sometimes the edges of the ranges, small
    // values of either sign, or anything.
    uint16_t coordinate() {
        switch (byte() % 8) {
        case 0: return word();
        case 1: {
            static const uint16_t edges[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0xFFFE, 1599, 1600, 1279, 1280,
                                             2047, 2048, 4095, 4096, 0x4000, 63, 64, 255, 256};
            return edges[byte() % (sizeof edges / sizeof edges[0])];
        }
        // Gives -128 to 127 as a 16-bit word: a byte of 5 becomes -123, written as 0xFF85.
        case 2: return static_cast<uint16_t>(static_cast<int16_t>(byte()) - 128);
        default: return static_cast<uint16_t>(word() % 1700);
        }
    }

    static std::string bytes(const std::vector<uint8_t>& b) {
        std::string s = "bytes(";
        // Just enough for a space, two hex digits and the terminating NUL.
        char h[4];
        for (size_t i = 0; i < b.size(); ++i) {
            std::snprintf(h, sizeof h, "%s%02x", i ? " " : "", b[i]);
            s += h;
        }
        return s + ")";
    }

    std::vector<uint8_t> random_bytes(size_t n) {
        std::vector<uint8_t> b(n);
        for (uint8_t& v : b) v = byte();
        return b;
    }

    uint16_t word_arg(const std::string& n) {
        // Drawn before the name is looked at; the named cases below then reduce this value or, now
        // and then, let it through whole.
        uint16_t v = coordinate();
        // Sizes stay small enough for the emulated CPU; a few edges remain.
        if (n == "spacing") return (byte() & 15) == 0 ? std::vector<uint16_t>{0, 1, 0xFFFF}[byte() % 3]
                                                      : static_cast<uint16_t>(6 + v % 60);
        if (n == "width" || n == "r" || n == "w" || n == "rx" || n == "ry" || n == "size")
            return (byte() & 7) == 0 ? v : static_cast<uint16_t>(v % 64);
        if (n == "row_count") return static_cast<uint16_t>(v % 200);
        if (n == "max_divisor" || n == "divisor") return (byte() & 3) == 0 ? v : static_cast<uint16_t>(v % 12);
        return v;
    }

    std::string slot_line(unsigned slot) {
        const host::slot_signature* sig = host::find_slot_signature(slot);
        // Holds the word parameters only, while args also has the strings and buffers, so the same
        // parameter can have a different index in each.
        std::vector<uint16_t> words;
        std::vector<std::string> args;
        for (const host::param_desc& p : sig->params) {
            switch (p.kind) {
            case host::param_kind::word: {
                const uint16_t v = word_arg(p.name);
                words.push_back(v);
                args.push_back(std::to_string(v));
                break;
            }
            case host::param_kind::lstr_ptr: {
                const size_t len = byte() % 14;
                std::vector<uint8_t> b = random_bytes(len);
                // The length byte goes in front of the text: three characters make four bytes.
                b.insert(b.begin(), static_cast<uint8_t>(len));
                if ((byte() & 15) == 0) b = {0x00, 0xFF};   // the symbol-set escape
                // A zero length leaves only the length byte, so one more byte follows it.
                if (b.size() < 2) b.push_back(byte());
                args.push_back(bytes(b));
                break;
            }
            case host::param_kind::cstr_ptr: {
                // NUL-terminated, or as long as the highest index promises.
                const int promised = std::clamp<int>(static_cast<int16_t>(words.front()) + 1, 0, 255);
                std::vector<uint8_t> b = random_bytes(byte() % 12);
                // Maps each byte into 1 to 255, so no NUL ends the string early.
                for (uint8_t& c : b) c = static_cast<uint8_t>(1 + c % 255);
                if (byte() & 1) b.push_back(0);
                else while (b.size() < static_cast<size_t>(promised)) b.push_back(static_cast<uint8_t>(1 + byte() % 255));
                if (b.empty()) b.push_back(0);
                args.push_back(bytes(b));
                break;
            }
            case host::param_kind::data_ptr:
                args.emplace_back();   // sized below, from the words
                break;
            default: break;            // output pointers: the host's own
            }
        }
        if (slot == 27) {
            // Four bytes go with each count, and a count of zero still gets four. The count
            // argument is rewritten to match the buffer.
            const auto count = static_cast<uint16_t>((byte() & 7) == 0 ? words[0] % 200 : words[0] % 24);
            args[0] = std::to_string(count);
            args[1] = bytes(random_bytes(4u * std::max<unsigned>(count, 1)));
        } else if (slot == 13 && (byte() & 1)) {
            args[0] = std::to_string(byte() & 1);   // mostly a plain show or hide
        } else if (slot == 32) {
            // words: rows, row_bytes, rel_x, rel_y, src_max_x, src_max_y, orientation
            const uint16_t rows = words[0] % 40, row_bytes = words[1] % 24;
            uint16_t sx = words[4], sy = words[5];
            if ((byte() & 3) != 0) { sx %= 120; sy %= 80; }
            uint16_t orientation = words[6];
            if ((byte() & 7) != 0) orientation %= 8;
            // The buffer must fit what the words describe, and the low byte of orientation picks
            // the formula. Zero takes rows times row_bytes, at most 39 * 23 = 897. Otherwise the
            // highest x and y count: 119 and 79 give 80 rows of 15 bytes, 1200 in all. The 32-bit
            // arithmetic keeps sy + 1 from wrapping at 0xFFFF.
            const uint32_t size = (orientation & 0xFF) == 0 ? uint32_t{rows} * row_bytes
                                                            : (uint32_t{sy} + 1) * ((uint32_t{sx} >> 3) + 1);
            if (size > 4000) return "";   // more than this run wants to push through
            args[0] = bytes(random_bytes(size));
            args[1] = std::to_string(rows);
            args[2] = std::to_string(row_bytes);
            args[5] = std::to_string(sx);
            args[6] = std::to_string(sy);
            args[7] = std::to_string(orientation);
        }
        std::string line = sig->name;
        for (const std::string& a : args) line += " " + a;
        return line;
    }

    std::string action() {
        const uint8_t what = byte();
        if (what < 8) {
            static const char* const services[] = {"0x48", "0x49", "0x4A", "0x3D", "0x44", "0x3E"};
            static const uint16_t errors[] = {1, 2, 4, 5, 6, 7, 8, 9, 0x0F};
            return std::string("dos fail ") + services[byte() % 6] + " " + std::to_string(errors[byte() % 9]) + " " +
                   std::to_string(1 + byte() % 3);
        }
        if (what < 12) return "dos alloc " + std::to_string(word() % 0x4000);
        // These four slots get a share of their own, besides their chance in the general draw
        // below, so sessions change state often within a script.
        if (what < 20) return slot_line(byte() & 1 ? 0 : 2);
        if (what < 24) return slot_line(byte() & 1 ? 1 : 3);
        if (what < 27) return byte() & 1 ? "driver_entry 0xA55A" : "driver_entry 0xA55B";
        return slot_line(byte() % frame::slot_count);
    }

private:
    robust::random_source src_;
};

} // namespace

pc::machine_config torture_config(uint32_t seed) {
    // The changed seed keeps these draws from repeating the bytes that torture_script starts with
    // for the same seed.
    robust::random_source src(seed ^ 0x5A5A5A5Au);
    pc::machine_config cfg;
    const uint8_t board = src.byte();
    // The remainder picks at most one oddity, with 8 and 9 leaving the board as configured by
    // default; the top bit separately picks the BIOS mode. A byte of 140 gives no device and mode
    // 3.
    switch (board % 10) {
    case 0: cfg.device_present = false; break;
    case 1: cfg.device.refuses_read = true; break;
    case 2: cfg.device.version = 0x02FF; break;
    case 3: cfg.device.planes = 0; break;
    case 4: cfg.device.planes = static_cast<uint16_t>(5 + src.byte() % 12); break;
    case 5: cfg.device.width = 2048; cfg.device.height = 2048; break;
    case 6: cfg.device.width = static_cast<uint16_t>(src.word() % 2100); cfg.device.height = static_cast<uint16_t>(src.word() % 2100); break;
    case 7: cfg.device.sends = static_cast<uint16_t>(src.byte() % 37); break;
    default: break;
    }
    cfg.bios_mode = (board & 0x80) ? 3 : 7;
    return cfg;
}

std::string torture_script(uint32_t seed, unsigned calls) {
    writer w(seed);
    std::ostringstream s;
    for (unsigned i = 0; i < calls; ++i) {
        // An empty line is a call dropped for its size. It still uses up a turn, so a script can
        // have fewer lines than calls, plus the closing one.
        const std::string line = w.action();
        if (!line.empty()) s << line << "\n";
    }
    s << "drv_close\n";
    return s.str();
}

} // namespace vuv::sameness
