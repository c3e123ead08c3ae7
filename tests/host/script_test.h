// Fixture for script tests: runs script text against a fresh session and
// gives back what it printed.
#pragma once
#include <sstream>
#include <string>

#include "host/script.h"
#include "tests/support/driver_test.h"

namespace vuv::test {

class script_run_test : public driver_test {
protected:
    // Runs the script; returns standard output. Warnings go to warnings().
    std::string run(const std::string& text, host::run_options o = {}) {
        std::istringstream in(text);
        // As `vuv run` does: checked and packed first, run from the records.
        const host::checked_script lines = host::check_script(in);
        std::ostringstream out;
        warnings_.str("");
        o.warnings = &warnings_;
        o.script_name = "s.vuv";
        host::script_runner r(host(), out);
        r.set_options(o);
        r.set_state_reader(host::native_state_reader(runtime(), host()));
        r.run(lines);
        return out.str();
    }
    // The message of the error the script stops with.
    std::string run_error(const std::string& text, unsigned* line = nullptr, host::run_options o = {}) {
        try {
            run(text, o);
        } catch (const host::script_error& e) {
            if (line != nullptr) *line = e.line();
            return e.what();
        }
        return "(no error)";
    }
    std::string warnings() const { return warnings_.str(); }

private:
    std::ostringstream warnings_;
};

} // namespace vuv::test
