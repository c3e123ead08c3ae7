// The slot reference behind `vuv help`: every slot documented, its example
// a line that runs, and its help page built from the catalogue's names.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "host/script.h"
#include "host/slot_reference.h"
#include "tests/host/script_test.h"

namespace vuv::test {
namespace {

// Keys a script prints for a slot: "drv_open: status=0 buffer=0x8F3A" -> {status, buffer}.
std::set<std::string> printed_keys(const std::string& line) {
    std::set<std::string> keys;
    // A line with no colon is read from its start, since npos + 1 wraps to 0. A word without '='
    // goes in whole, so a value containing a space would add a stray key.
    std::istringstream words(line.substr(line.find(':') + 1));
    std::string w;
    while (words >> w) keys.insert(w.substr(0, w.find('=')));
    return keys;
}

using reference_test = script_run_test;

// A session with something on the screen to clear, invert or save, an area
// saved before it was drawn (so a restore shows), and a position inside the
// window for the relative calls.
const char* const prelude =
    "drv_open 4\n"
    "drv_set_window 0 0 1599 1279\n"
    "drv_save_area 96 100 199 199\n"
    "drv_set_color 9\n"
    "drv_fill_rect 100 100 399 299\n"
    "drv_set_color 15\n"
    "drv_move_to 300 300\n";

// Each slot gets its own reset and prelude, so no example can pass on what the one before it left
// behind. The catalogue drives the loop, so a slot added there without an entry fails here.
TEST_F(reference_test, every_slot_has_an_entry_whose_example_runs_and_shows_what_the_entry_says) {
    for (const host::slot_signature& s : host::slot_catalogue()) {
        SCOPED_TRACE(s.name);
        const host::slot_doc* d = host::find_slot_doc(s.number);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->params.size(), s.params.size()) << "one text for every parameter";
        const std::string example = d->example;
        // An example without arguments has no space, so find gives npos and the whole text is
        // compared with the name.
        ASSERT_EQ(example.substr(0, example.find(' ')), s.name) << "the example calls its own slot";

        reset();
        run(prelude);
        // Taken after the prelude, so only what the example itself draws counts as a change. The
        // prelude fills with 9 and then selects 15, so drawing in the current colour over the
        // filled area still shows.
        const std::vector<uint8_t> before = board().picture();
        std::string out;
        ASSERT_NO_THROW(out = run(example + "\n")) << example;

        if (s.has_outputs()) {
            // This has to stop the test on null: printed_keys below builds a std::string from the
            // pointer.
            ASSERT_NE(d->prints, nullptr) << "the entry says what the call prints";
            ASSERT_EQ(out.rfind(std::string(s.name) + ": ", 0), 0u) << out;
            // Only the sets of keys are compared, so values such as a buffer address may differ
            // from the text, as may the order.
            EXPECT_EQ(printed_keys(out), printed_keys(d->prints)) << out;
        } else {
            EXPECT_EQ(d->prints, nullptr);
            EXPECT_EQ(out, "");
        }
        // Checked one way only: a slot that isn't marked as changing pixels may still change them
        // without failing here.
        if (s.changes_pixels()) {
            EXPECT_TRUE(board().picture() != before) << "the example of a drawing call draws nothing";
        }
    }
}

TEST(reference, help_page_starts_with_the_signature_and_names_every_argument) {
    EXPECT_EQ(host::script_signature(*host::find_slot_signature("drv_arc")), "drv_arc cx cy ax ay bx by r w");
    EXPECT_EQ(host::script_signature(*host::find_slot_signature("drv_open")), "drv_open max_divisor");
    for (const host::slot_signature& s : host::slot_catalogue()) {
        SCOPED_TRACE(s.name);
        const std::string page = host::help_entry(s.name);
        EXPECT_EQ(page.substr(0, page.find('\n')), host::script_signature(s));
        for (const host::param_desc& p : s.params) {
            // The newline, two spaces and trailing space tie the match to a whole name at the
            // start of a parameter line, so "r" isn't found inside another word.
            EXPECT_NE(page.find("\n  " + std::string(p.name) + " "), std::string::npos) << p.name;
        }
        EXPECT_NE(page.find("Example:\n  " + std::string(host::find_slot_doc(s.number)->example)), std::string::npos);
        EXPECT_EQ(host::help_entry(std::to_string(s.number)), page) << "by number";
    }
    // An empty string means no entry. No catalogue slot may have the number 52, or the loop above
    // would expect a page for it.
    EXPECT_EQ(host::help_entry("52"), "");
}

TEST(reference, overview_lists_every_slot_signature_and_every_host_command) {
    const std::string all = host::help_overview();
    for (const host::slot_signature& s : host::slot_catalogue()) {
        // The closing newline makes the match run to the end of the line, so a signature followed
        // by extra text fails.
        EXPECT_NE(all.find("  " + host::script_signature(s) + "\n"), std::string::npos) << s.name;
    }
    for (const host::host_command_doc& c : host::host_command_docs()) {
        EXPECT_NE(all.find(std::string("  ") + c.usage + "\n"), std::string::npos) << c.name;
    }
}

TEST(reference, host_command_examples_are_lines_the_script_parser_takes) {
    std::set<std::string> names;
    for (const host::host_command_doc& c : host::host_command_docs()) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(names.insert(c.name).second) << "listed twice";
        std::istringstream in(std::string(c.example) + "\n");
        std::vector<host::script_line> lines;
        ASSERT_NO_THROW(lines = host::parse_script(in));
        // An example must parse to exactly one line, and the checks below index lines[0].
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_FALSE(lines[0].is_slot);
        ASSERT_NE(lines[0].command, nullptr);
        // The parser must pick the very command the entry describes, not merely accept the line.
        EXPECT_EQ(lines[0].command->words(), c.name);
        EXPECT_EQ(std::string(c.usage).rfind(c.name, 0), 0u) << "usage begins with the name";
    }
    // A command word alone shows all its forms.
    const std::string expects = host::help_entry("expect");
    for (const char* form : {"expect pixel X Y V", "expect nonzero N", "expect result KEY V"}) {
        EXPECT_NE(expects.find(form), std::string::npos) << form;
    }
}

TEST(reference, unknown_names_have_no_entry_and_suggest_the_nearest) {
    struct case_t {
        const char* typed;
        const char* suggested;
    } cases[] = {
        {"drv_lin", "drv_line"},
        {"drv_txt", "drv_text"},
        {"drv_set_colour", "drv_set_color"},
        {"expct", "expect"},
    };
    for (const case_t& c : cases) {
        EXPECT_EQ(host::help_entry(c.typed), "") << c.typed;
        const std::vector<std::string> near = host::nearest_names(c.typed);
        // Stops here on an empty list, because front() needs an element. Only the first suggestion
        // is fixed; others may follow it.
        ASSERT_FALSE(near.empty()) << c.typed;
        EXPECT_EQ(near.front(), c.suggested) << c.typed;
    }
    // Nearness has a limit: a word far from every name gets no suggestion rather than the least
    // bad one.
    EXPECT_TRUE(host::nearest_names("completely_unrelated_word").empty());
}

} // namespace
} // namespace vuv::test
