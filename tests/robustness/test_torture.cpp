// Deterministic torture run: fixed seeds, many episodes of arbitrary host
// behaviour. Any write outside the driver's memory, damaged DOS arena,
// leaked block, broken calling convention or runaway call is a finding.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <iostream>

#include "tests/robustness/harness.h"

namespace vuv::robust {
namespace {

uint64_t wanted_calls() {
    // The sanitizer run in CI asks for a few hundred thousand calls; the
    // everyday suite runs a shorter stretch of the same seeds.
    if (const char* e = std::getenv("VUV_TORTURE_CALLS")) return std::strtoull(e, nullptr, 10);
    return 20000;
}

// Processor seconds one call may take beyond what its door operations
// account for: far above any call's own work on the frame buffer, far below
// a walk over the 16-bit world range.
constexpr double max_call_seconds = 1.0;

void report_time(const harness_totals& totals) {
    std::cout << "torture: slowest call " << totals.slowest_seconds << " s, " << totals.slowest_operations
              << " door operations: " << totals.slowest_call << "\n";
    std::cout << "torture: most time beyond its door operations " << totals.unexplained_seconds
              << " s: " << totals.unexplained_call << "\n";
    EXPECT_LT(totals.unexplained_seconds, max_call_seconds) << totals.unexplained_call;
}

TEST(torture_test, arbitrary_host_calls_stay_inside_the_drivers_memory) {
    harness_totals totals;
    harness h(totals);
    h.time_calls(true);
    const uint64_t target = wanted_calls();
    const auto start = std::chrono::steady_clock::now();
    uint32_t seed = 1;
    while (totals.calls < target) {
        random_source src(seed++);
        h.episode(src, 400);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "torture: " << totals.calls << " calls in " << totals.episodes << " episodes, "
              << static_cast<uint64_t>(totals.calls / (seconds > 0 ? seconds : 1)) << " calls/s, "
              << totals.findings.size() << " findings\n";
    for (const finding& f : totals.findings) ADD_FAILURE() << f.slot << ": " << f.what;
    // The bound every call keeps, whatever its arguments: its work follows
    // the screen, not the world range it is given.
    report_time(totals);
}

} // namespace
} // namespace vuv::robust

namespace vuv::robust {
namespace {

TEST(torture_test, example_and_hostile_scripts_stay_inside_the_drivers_memory) {
    harness_totals totals;
    harness h(totals);
    h.time_calls(true);
    unsigned scripts = 0;
    // The examples, and the hostile scripts kept with this test.
    for (const char* dir : {VUV_SOURCE_DIR "/examples", VUV_SOURCE_DIR "/tests/robustness"}) {
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().extension() != ".vuv") continue;
            std::ifstream f(entry.path());
            std::stringstream text;
            text << f.rdbuf();
            h.script_episode(text.str());
            ++scripts;
        }
    }
    EXPECT_GT(scripts, 0u);
    EXPECT_GT(totals.calls, 100u);
    for (const finding& f : totals.findings) ADD_FAILURE() << f.slot << ": " << f.what;
    report_time(totals);
}

} // namespace
} // namespace vuv::robust
