// The host's own description of the driver's 52 slots: names, parameters in
// push order and what each parameter is, as a host's interface header would
// describe them. The driver's image decides the rest (table, bytes removed).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vuv::host {

enum class param_kind {
    word,          // one 16-bit word
    lstr_ptr,      // far pointer to a length-prefixed string
    cstr_ptr,      // far pointer to a NUL-terminated string
    data_ptr,      // far pointer to host data (point list, image)
    out_word,      // far pointer to a word the driver writes (host supplies it)
    out_byte,      // far pointer to a byte the driver writes
    out_band,      // far pointer to the three-word band record
};

struct param_desc {
    const char* name;
    param_kind kind;
};

enum class result_kind { none, ax_word, al_byte, dx_ax_ptr };

struct slot_spec {
    unsigned number;
    const char* name;
    std::vector<param_desc> params;
    result_kind result = result_kind::none;
    unsigned words() const;          // argument words on the stack
    bool has_outputs() const;
};

const std::vector<slot_spec>& slot_catalogue();
const slot_spec* find_slot_spec(const std::string& name);
const slot_spec* find_slot_spec(unsigned number);

} // namespace vuv::host
