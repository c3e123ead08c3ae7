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

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// Processor seconds one call may take, above any call's work on the screen
// and far below a walk over the 16-bit world range. Under the sanitizers
// every call runs about ten times slower, and so may the bound.
constexpr double max_call_seconds = sanitized ? 10.0 : 1.0;

TEST(torture_test, arbitrary_host_calls_stay_inside_the_drivers_memory) {
    harness_totals totals;
    harness h(totals);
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
    std::cout << "torture: slowest call " << totals.slowest_seconds << " s: " << totals.slowest_call << "\n";
    for (const finding& f : totals.findings) ADD_FAILURE() << f.slot << ": " << f.what;
    // The bound every call keeps, whatever its arguments: its work follows
    // the screen, not the world range it is given.
    EXPECT_LT(totals.slowest_seconds, max_call_seconds) << totals.slowest_call;
}

} // namespace
} // namespace vuv::robust

namespace vuv::robust {
namespace {

TEST(torture_test, example_scripts_stay_inside_the_drivers_memory) {
    harness_totals totals;
    harness h(totals);
    unsigned scripts = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VUV_SOURCE_DIR "/examples")) {
        if (entry.path().extension() != ".vuv") continue;
        std::ifstream f(entry.path());
        std::stringstream text;
        text << f.rdbuf();
        h.script_episode(text.str());
        ++scripts;
    }
    EXPECT_GT(scripts, 0u);
    EXPECT_GT(totals.calls, 100u);
    for (const finding& f : totals.findings) ADD_FAILURE() << f.slot << ": " << f.what;
    EXPECT_LT(totals.slowest_seconds, max_call_seconds) << totals.slowest_call;
}

} // namespace
} // namespace vuv::robust
