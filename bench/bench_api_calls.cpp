// What one slot call costs through the installable library, the baseline
// for the Python module's calls (bench/python_calls.py): the same short
// lines, by name, by number and as typed members.
//
//     vuv_bench_api [--calls N] [--repeat R]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <vuv/vuv.h>

namespace {

// Gives each timed run the same starting state: driver open, window 1600 x 1280 and color 15, set
// before any line is drawn.
vuv::session open_session() {
    vuv::session s;
    s.drv_open(1);
    s.drv_set_window(0, 0, 1599, 1279);
    s.drv_set_color(15);
    return s;
}

} // namespace

int main(int argc, char** argv) {
    int n = 20000, repeat = 5;
    // Arguments are taken as name and value pairs, so a last name without a value is not read, and
    // an unknown name is passed over with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--calls") == 0) n = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::atoi(argv[i + 1]);
    }
    // Text that is not a number also ends here, since atoi turns it into 0.
    if (n <= 0 || repeat <= 0) {
        std::fprintf(stderr, "usage: vuv_bench_api [--calls N] [--repeat R]\n");
        return 2;
    }
    struct line { int x1, y1, x2, y2; };
    std::vector<line> lines;
    // The remainders keep every line inside the window: x ends at 1507 and y at 1202 at most. For
    // k = 1500 the line runs from (0, 900) to (8, 903).
    for (int k = 0; k < n; ++k) lines.push_back({k % 1500, (k * 7) % 1200, k % 1500 + 8, (k * 7) % 1200 + 3});
    // The lambdas hold lines by reference, so it must outlive them.
    const std::vector<std::pair<const char*, std::function<void(vuv::session&)>>> ways = {
        {"s.call(\"drv_line\", {...})", [&](vuv::session& s) { for (const line& l : lines) s.call("drv_line", {l.x1, l.y1, l.x2, l.y2}); }},
        {"s.call(28u, {...})", [&](vuv::session& s) { for (const line& l : lines) s.call(28u, {l.x1, l.y1, l.x2, l.y2}); }},
        {"s.drv_line(x1, y1, x2, y2)", [&](vuv::session& s) { for (const line& l : lines) s.drv_line(l.x1, l.y1, l.x2, l.y2); }},
    };
    std::printf("%d calls of drv_line (8 x 3 pixels), best of %d\n%-32s %8s\n", n, repeat, "way", "us/call");
    for (const auto& [what, run] : ways) {
        double best = 1e30;
        for (int r = 0; r < repeat; ++r) {
            // Opened before the clock starts, so that setup is not counted.
            vuv::session s = open_session();
            const auto start = std::chrono::steady_clock::now();
            run(s);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        // Seconds per run become microseconds per call: 0.05 s over 20000 calls prints 2.500.
        std::printf("%-32s %8.3f\n", what, best / n * 1e6);
    }
    return 0;
}
