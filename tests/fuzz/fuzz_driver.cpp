// libFuzzer target: the input decides a whole episode of host behaviour.
#include <cstdio>
#include <cstdlib>

#include "tests/robustness/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vuv::robust::harness_totals totals;
    static vuv::robust::harness h(totals);
    vuv::robust::byte_source src(data, size);
    h.episode(src, 200);
    if (!totals.findings.empty()) {
        for (const vuv::robust::finding& f : totals.findings) {
            std::fprintf(stderr, "finding: %s: %s\n", f.slot.c_str(), f.what.c_str());
        }
        std::abort();
    }
    return 0;
}
