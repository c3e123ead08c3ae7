// The whole comparison, for CI: every example script and a longer torture
// run on both CPUs, compared after every line. Prints each script's
// verdict; exits 1 at any difference or guard finding.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "host/script.h"
#include "tests/sameness/torture_script.h"
#include "tests/sameness/twin.h"

namespace {

std::vector<vuv::host::script_line> parse(const std::string& text) {
    std::istringstream in(text);
    return vuv::host::parse_script(in);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: vuv_sameness_full EXAMPLES_DIR [TORTURE_SEEDS [CALLS]]\n";
        return 2;
    }
    const unsigned seeds = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 40;
    const unsigned calls = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 300;
    int failures = 0;
    std::vector<std::filesystem::path> examples;
    for (const auto& e : std::filesystem::directory_iterator(argv[1]))
        if (e.path().extension() == ".vuv") examples.push_back(e.path());
    std::sort(examples.begin(), examples.end());
    // Each example twice: compared port by port, then with the warnings
    // of --warn (which read the drawing state) in the compared output.
    for (const bool warn : {false, true}) {
        for (const auto& p : examples) {
            std::ifstream f(p);
            std::stringstream text;
            text << f.rdbuf();
            vuv::sameness::twin_options opt;
            opt.config = vuv::sameness::example_config(text.str());
            opt.warn = warn;
            vuv::sameness::twin t(opt);
            std::string d = t.handshake();
            if (d.empty()) d = t.run_script(parse(text.str()));
            std::cout << p.filename().string() << (warn ? " with warnings: " : ": ") << (d.empty() ? "same" : d) << "\n";
            failures += !d.empty();
        }
    }
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        vuv::sameness::twin_options opt;
        opt.guarded = true;
        opt.config = vuv::sameness::torture_config(seed);
        vuv::sameness::twin t(opt);
        const std::string script = vuv::sameness::torture_script(seed, calls);
        std::string d = t.handshake(seed % 2 ? 0xA55A : 0xA55B);
        if (d.empty()) d = t.run_script(parse(script));
        for (const std::string& f : t.findings()) d += (d.empty() ? "" : "; ") + f;
        if (!d.empty()) {
            std::cout << "torture seed " << seed << ": " << d << "\n";
            ++failures;
        }
    }
    std::cout << "torture: " << seeds << " scripts of " << calls << " lines, " << failures << " differing in all\n";
    return failures == 0 ? 0 : 1;
}
