// Real drawings changed the ways a hostile file differs from a real one:
// numbers no drawing holds, counts, pieces deleted, repeated and cut,
// entity names swapped, overlong lines, other line ends. Every one is
// refused with a printable message or plotted under the write guard. The
// run prints what it ran and how the drawings fared; tools/robustness.sh
// runs it at length under the sanitizers (VUV_DXF_MUTATIONS runs).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "tests/plot/plot_test.h"

namespace vuv::test {
namespace {

namespace fs = std::filesystem;

// Small drawings of the librecad-data library, between them every kind of
// entity the plotter reads.
const char* const seeds[] = {
    "kinetics/kin116.dxf",          // splines
    "elektro/grounding/point.dxf",  // hatches
    "elektro/opto/ve14.dxf",        // inserts
    "elektro/power-iso/Mot.dxf",    // multi-line text
    "plan/architect/Table-coffee-E.dxf",   // ellipses
    "elektro/relay-iso/Relay.dxf",
    "misc/tux.dxf",                 // arcs
};

// These go in as text, so the parser does the conversion: 4294967297 is one more than 32 bits hold
// and keeps only 1 if cut to them, while "nan", "0x10" and "1,5" are read differently by different
// number parsers.
const char* const numbers[] = {"1e20", "-1e20", "1e308", "-1e308", "2147483647", "-2147483648", "4294967297",
                               "1073741825", "-1", "0", "32767", "100000005", "1e-320", "0x10", "nan", "1,5"};
// The order matters: mutate() picks from the first three alone when it wants an entity with a
// count of its own.
const char* const names[] = {"LWPOLYLINE", "SPLINE", "LEADER", "HATCH", "INSERT", "ARC", "ELLIPSE", "MTEXT",
                             "DIMENSION", "POLYLINE", "VERTEX", "SEQEND", "BLOCK", "ENDBLK", "EOF", "ENDSEC"};
// Entries 1 to 3 are the ones mutate() draws on for a SPLINE, so keep 72, 73 and 74 in those
// places.
const char* const count_codes[] = {"90", "72", "73", "74", "76", "70", "71", "44", "45", "40"};

// Works on lines taken in pairs, a group code at an even index and its value after it. All choices
// come from rng, so the same seed and text give the same result.
std::string mutate(const std::string& original, std::mt19937& rng) {
    std::vector<std::string> l;
    for (size_t start = 0; start < original.size();) {
        size_t end = original.find('\n', start);
        if (end == std::string::npos) end = original.size();
        std::string line = original.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        l.push_back(line);
        start = end + 1;
    }
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % std::max<size_t>(n, 1)); };
    // Gives the even index of a whole pair: with 7 lines it is 0, 2 or 4, so index + 1 is always
    // there. It needs at least two lines, which the loop condition below checks before each
    // change, as an earlier one may have cut the text to nothing.
    auto pair_at = [&] { return pick(l.size() / 2) * 2; };
    std::string eol = "\n", bom;
    const int changes = 1 + static_cast<int>(pick(3));
    for (int c = 0; c < changes && l.size() >= 2; ++c) {
        switch (pick(8)) {
        case 0: l[pair_at() + 1] = numbers[pick(std::size(numbers))]; break;
        case 1: {
            const size_t j = pair_at();
            l.erase(l.begin() + static_cast<long>(j), l.begin() + static_cast<long>(j) + 2);
            break;
        }
        case 2: {
            const size_t j = pair_at(), n = 2 * (1 + pick(20)), times = 1 + pick(50);
            // A copy, because inserting into l invalidates iterators into it. Where the text has
            // an odd number of lines the piece can be odd too, and each copy then shifts codes and
            // values against each other.
            const std::vector<std::string> piece(l.begin() + static_cast<long>(j),
                                                 l.begin() + static_cast<long>(std::min(l.size(), j + n)));
            for (size_t t = 0; t < times; ++t) l.insert(l.begin() + static_cast<long>(j), piece.begin(), piece.end());
            break;
        }
        case 3:
        case 4: {
            // After an entity's first line: a count, or another name.
            std::vector<size_t> starts;
            // An entity starts at a code 0. The blank test is needed because atoi gives 0 for an
            // empty line as well.
            for (size_t j = 0; j + 1 < l.size(); j += 2) {
                if (l[j].find_first_not_of(' ') != std::string::npos && std::atoi(l[j].c_str()) == 0) starts.push_back(j);
            }
            if (starts.empty()) break;
            const size_t j = starts[pick(starts.size())];
            if (pick(2) == 0) l[j + 1] = names[pick(3)];   // one with counts dxflib allocates from
            if (pick(3) == 0) l[j + 1] = names[pick(std::size(names))];
            const char* code = count_codes[pick(std::size(count_codes))];
            // Chosen after both renamings, so that the count's code fits the name the entity ends
            // up with.
            if (l[j + 1] == "LWPOLYLINE") code = "90";
            if (l[j + 1] == "SPLINE") code = count_codes[1 + pick(3)];
            if (l[j + 1] == "LEADER") code = "76";
            // Goes straight after the name, ahead of the entity's own pairs, which stay in place.
            l.insert(l.begin() + static_cast<long>(j) + 2, {code, numbers[pick(std::size(numbers))]});
            break;
        }
        // The new length is 0 to one less than the old; an odd one leaves a code without its
        // value.
        case 5: l.resize(pick(l.size())); break;
        case 6: l[pair_at() + 1] = std::string(pick(2) == 0 ? 1023 : 2000, 'x'); break;
        // Takes effect only when the lines are joined, so it covers the whole text, whichever
        // changes come after it.
        case 7: eol = pick(2) == 0 ? "\r" : "\r\n", bom = pick(2) == 0 ? "\xEF\xBB\xBF" : ""; break;
        }
    }
    std::string out = bom;
    for (const std::string& line : l) out += line + eol;
    return out;
}

// A refusal's kind: its message without the numbers in it.
std::string kind(const std::string& message) {
    std::string k;
    for (char ch : message) {
        if (std::isdigit(static_cast<unsigned char>(ch))) {
            if (k.empty() || k.back() != '#') k += '#';
        } else {
            k += ch;
        }
    }
    return k.substr(0, 60);
}

TEST_F(plot_test, mutated_drawings_are_refused_or_plotted_under_the_guard) {
    const fs::path library = "/usr/share/librecad/library";
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* s : seeds) {
        std::ifstream f(library / s, std::ios::binary);
        if (f) files.emplace_back(s, std::string{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()});
    }
    if (files.empty()) GTEST_SKIP() << "the librecad-data drawings are not installed";
    const char* env = std::getenv("VUV_DXF_MUTATIONS");
    const unsigned runs = env != nullptr ? static_cast<unsigned>(std::strtoul(env, nullptr, 10)) : 400;

    unsigned plotted = 0, refused = 0;
    unsigned long calls = 0, most_calls = 0;
    double slowest = 0;
    unsigned slowest_run = 0;
    std::set<std::string> kinds, drawn_types;
    for (unsigned run = 0; run < runs; ++run) {
        // Files that could not be opened are not in the list, so which drawing a run number means
        // depends on what is installed.
        const auto& [name, bytes] = files[run % files.size()];
        SCOPED_TRACE(name + ", run " + std::to_string(run));
        // Seeded by the run number alone, so a failing run named in the trace can be repeated.
        std::mt19937 rng(run);
        const std::string hostile = mutate(bytes, rng);
        const auto t0 = std::chrono::steady_clock::now();
        plot::drawing d;
        bool read = true;
        try {
            // Only parsing is inside the try: a plot_error thrown later, while plotting, is no
            // refusal and fails the test.
            d = plot::parse_drawing(hostile);
        } catch (const plot::plot_error& e) {
            read = false;
            ++refused;
            const std::string m = e.what();
            kinds.insert(kind(m));
            EXPECT_FALSE(m.empty());
            // Where char is signed, bytes from 0x80 up are negative and fail the first comparison;
            // where it is unsigned, they fail the second.
            for (char ch : m) ASSERT_TRUE(ch >= 0x20 && ch < 0x7F) << "unprintable byte in: " << m;
        }
        if (read) {
            small_board();
            guard_on();
            const plot::summary s = plot::plot_drawing(d, host(), {}, nullptr);
            expect_no_stray_writes();
            ++plotted;
            calls += s.calls;
            most_calls = std::max<unsigned long>(most_calls, s.calls);
            for (const auto& [k, v] : s.counts) {
                // An entry with a reason does not count as drawn.
                if (k.reason.empty()) drawn_types.insert(k.type);
            }
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (ms > slowest) slowest = ms, slowest_run = run;
    }
    std::printf("hostile DXF: %zu files, %u runs: %u plotted (%lu driver calls, at most %lu in one), %u refused in %zu ways; "
                "slowest run %.0f ms (run %u, %s)\n",
                files.size(), runs, plotted, calls, most_calls, refused, kinds.size(), slowest, slowest_run,
                files[slowest_run % files.size()].first.c_str());
    std::printf("hostile DXF: entity types drawn: %zu\n", drawn_types.size());
    for (const std::string& k : kinds) std::printf("hostile DXF: refused: %s\n", k.c_str());
}

} // namespace
} // namespace vuv::test
