// The benchmark scene (bench/scene/*.vuv): each script run as `vuv run`
// runs it, on a fresh machine with the native CPU, the best of a few runs
// timed. Prints per category and for the whole scene the time per
// primitive, the bus operations per primitive (port reads and writes,
// window bytes read and written: the driver's cost model) and the time per
// bus operation, all net of the base script (a session with nothing drawn).
//
//   vuv_bench_scene [--repeat N] [--dir DIR] [--only CATEGORY]
//
// --only runs the base script and that one (by its script name: lines,
// rects, circles, filled, text or scene), for a profiler.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/scene.h"
#include "host/driver_image.h"

namespace {

using vuv::bench::category;

struct measured {
    double seconds = 0;        // best run, session and drawing (not the parse)
    double parse_seconds = 0;  // best parse
    uint64_t bus_ops = 0;
};

measured measure(const std::string& path, unsigned repeat, const std::vector<uint8_t>& image) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    std::stringstream text;
    text << f.rdbuf();
    const std::string script = text.str();

    using clock = std::chrono::steady_clock;
    measured best{1e30, 1e30, 0};
    for (unsigned k = 0; k < repeat; ++k) {
        const auto t0 = clock::now();
        std::istringstream in(script);
        const std::vector<vuv::host::script_line> lines = vuv::host::parse_script(in);
        const auto t1 = clock::now();
        const vuv::bench::driver_run run = vuv::bench::run_on_driver(lines, image);
        best.parse_seconds = std::min(best.parse_seconds, std::chrono::duration<double>(t1 - t0).count());
        best.seconds = std::min(best.seconds, run.seconds);
        if (k != 0 && run.bus_ops != best.bus_ops) throw std::runtime_error(path + ": bus operations differ between runs");
        best.bus_ops = run.bus_ops;
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    vuv::bench::scene_options opt;
    opt.repeat = 5;
    if (!vuv::bench::parse_scene_options(argc, argv, "vuv_bench_scene", opt)) return 2;
    const unsigned repeat = opt.repeat;
    try {
        const std::vector<uint8_t> image = vuv::host::driver_image();
        std::vector<const category*> chosen;
        for (const category& c : vuv::bench::categories)
            if (vuv::bench::chosen(opt, c)) chosen.push_back(&c);
        std::vector<measured> results;
        for (const category* c : chosen) results.push_back(measure(opt.dir + "/" + c->script + ".vuv", repeat, image));
        const measured& base = results[0];

        std::printf("best of %u runs, native CPU; net of the base script (%.2f ms, %llu bus operations)\n\n",
                    repeat, base.seconds * 1e3, static_cast<unsigned long long>(base.bus_ops));
        std::printf("%-15s %8s %10s %12s %14s %12s %10s\n", "category", "count", "run ms", "ns/primitive",
                    "bus ops/prim", "ns/bus op", "parse ms");
        for (size_t i = 1; i < results.size(); ++i) {
            const category& c = *chosen[i];
            const measured& r = results[i];
            const double net = std::max(0.0, r.seconds - base.seconds);
            const double ops = static_cast<double>(r.bus_ops - base.bus_ops);
            std::printf("%-15s %8u %10.2f %12.1f %14.1f %12.3f %10.2f\n", c.what, c.primitives, r.seconds * 1e3,
                        net * 1e9 / c.primitives, ops / c.primitives, net * 1e9 / ops, r.parse_seconds * 1e3);
        }
        const measured& scene = results.back();
        if (std::string(chosen.back()->script) == "scene")
            std::printf("\nwhole scene: %.1f ms run (%.1f ms drawing), %.1f ms parse; %llu bus operations\n",
                    scene.seconds * 1e3, (scene.seconds - base.seconds) * 1e3, scene.parse_seconds * 1e3,
                    static_cast<unsigned long long>(scene.bus_ops - base.bus_ops));
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "vuv_bench_scene: " << e.what() << "\n";
        return 1;
    }
}
