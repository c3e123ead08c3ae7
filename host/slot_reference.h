// The slot reference a host author reads from `vuv help`: what each slot
// does, what its arguments mean and which values they take, what the
// script prints for it and one line to try. Names, parameter order and
// kinds come from the slot catalogue; this file adds only the words.
#pragma once
#include <string>
#include <vector>

#include "host/slot_catalogue.h"

namespace vuv::host {

struct slot_doc {
    const char* does;                   // what the call does
    std::vector<const char*> params;    // one entry per catalogue parameter, in its order
    const char* prints;                 // what a script prints for it, or nullptr
    const char* example;                // one script line that calls it
};

// The documentation of slot `number`, or nullptr.
const slot_doc* find_slot_doc(unsigned number);

// "drv_arc cx cy ax ay bx by r w": the slot as a script calls it. Output
// pointers are the host's to supply, so they are not part of it.
std::string script_signature(const slot_signature& s);

// One host command of the script language, as `vuv help` shows it.
struct host_command_doc {
    std::string name;      // "expect pixel"
    std::string usage;     // "expect pixel X Y V"
    std::string does;
    std::string example;
};

// The host commands, one entry each, read from the script's command table
// (which parses and runs them).
const std::vector<host_command_doc>& host_command_docs();

// `vuv help`: every slot as its signature, then every host command.
std::string help_overview();
// `vuv help NAME`: the whole entry of a slot (by name or number) or of the
// host commands whose name is or begins with NAME; empty when nothing
// matches.
std::string help_entry(const std::string& name);
// Up to three known names nearest to `name` (slots and host commands).
std::vector<std::string> nearest_names(const std::string& name);

} // namespace vuv::host
