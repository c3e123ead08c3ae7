// What the two scene benchmarks share: the scene's categories, their
// command line, reading a script, and a `vuv run` of it on the native CPU.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/rig.h"
#include "host/script.h"

namespace vuv::bench {

struct category {
    const char* script;     // bench/scene/SCRIPT.vuv
    const char* what;
    unsigned primitives;    // 0: the base script, a session with nothing drawn
};

inline constexpr category categories[] = {
    {"base", "session only", 0},     {"lines", "lines", 20000},
    {"rects", "rects", 5000},        {"circles", "circles", 3000},
    {"filled", "filled circles", 1000}, {"text", "strings", 5000},
    {"scene", "whole scene", 34000},
};

struct scene_options {
    unsigned repeat;
    std::string dir = VUV_SCENE_DIR;
    std::string only;   // one category's script name, with the base script
};

// [--repeat N] [--dir DIR] [--only CATEGORY]; false (after the usage line)
// on anything else or an unknown category.
inline bool parse_scene_options(int argc, char** argv, const char* program, scene_options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--repeat" && i + 1 < argc) {
            o.repeat = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        } else if (a == "--dir" && i + 1 < argc) {
            o.dir = argv[++i];
        } else if (a == "--only" && i + 1 < argc) {
            o.only = argv[++i];
        } else {
            std::cerr << "usage: " << program << " [--repeat N] [--dir DIR] [--only CATEGORY]\n";
            return false;
        }
    }
    if (!o.only.empty() && std::none_of(std::begin(categories), std::end(categories),
                                        [&](const category& c) { return c.primitives != 0 && o.only == c.script; })) {
        std::cerr << program << ": no category named " << o.only << "\n";
        return false;
    }
    return true;
}

inline bool chosen(const scene_options& o, const category& c) {
    return o.only.empty() || c.primitives == 0 || o.only == c.script;
}

inline std::vector<host::script_line> read_script(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    return host::parse_script(f);
}

inline uint64_t bus_operations(const pc::board_counters& c) {
    return c.port_reads + c.port_writes + c.window_read_bytes + c.window_write_bytes;
}

struct driver_run {
    double seconds = 0;   // session and drawing, not the parse
    uint64_t bus_ops = 0;
};

// The script run as `vuv run` runs it, on a fresh machine with the native CPU.
inline driver_run run_on_driver(const std::vector<host::script_line>& lines, const std::vector<uint8_t>& image) {
    std::ostream discard(nullptr);
    host::rig_options o;
    o.image = image;
    const auto t0 = std::chrono::steady_clock::now();
    host::rig rig(o);
    host::script_runner runner(rig.session(), discard);
    runner.run(lines);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return {seconds, bus_operations(rig.machine().board.counters())};
}

} // namespace vuv::bench
