// libFuzzer target: the input decides a whole episode of host behaviour.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/robustness/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vuv::robust::harness_totals totals;
    static vuv::robust::harness h(totals);
    if (size > 0 && (data[0] == '#' || (data[0] >= 'a' && data[0] <= 'z'))) {
        // A host script (the examples are the seeds): mutated numbers and
        // strings reach the slots as a host would send them.
        h.script_episode(std::string(reinterpret_cast<const char*>(data), size));
    } else {
        vuv::robust::byte_source src(data, size);
        h.episode(src, 200);
    }
    if (!totals.findings.empty()) {
        for (const vuv::robust::finding& f : totals.findings) {
            std::fprintf(stderr, "finding: %s: %s\n", f.slot.c_str(), f.what.c_str());
        }
        std::abort();
    }
    return 0;
}
