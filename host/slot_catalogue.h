// The host's own description of the driver's slots: names, parameters in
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

// What a call does to the machine, which decides what a host may expect of
// it afterwards (warnings, traces and the reference read it from here).
enum class slot_effect {
    session,     // DOS memory, the board, the display mode
    state,       // the drawing state alone, or a read of it
    draws,       // puts pixels on the screen: a call that changes none is worth a word
    clears,      // clears pixels: finding them clear already is normal
    restores,    // puts back what an earlier call saved or covered (area, cursor)
    reads_back,  // copies pixels from the screen, changes none
};

// How a text slot draws its string.
enum class text_kind { none, cell, sized };

// Where a slot belongs in the reference's listing.
enum class slot_group {
    session,   // DOS memory, the board, the display mode
    state,     // window, scale, offset, position, colour, modes
    lines,     // lines, arcs, ovals, grids: draw in the current colour
    text,      // cell and stroke text: draw in the current colour
    areas,     // rectangles, images, cursor: change pixels
    readback,  // save, restore and capture: copy pixels
};

struct slot_signature {
    unsigned number;
    const char* name;
    slot_effect effect;
    slot_group group;
    std::vector<param_desc> params;
    result_kind result = result_kind::none;
    text_kind text = text_kind::none;
    unsigned words() const;          // argument words on the stack
    bool has_outputs() const;
    // Changes pixels in one way or another (draws, clears or restores).
    bool changes_pixels() const;
    // The parameter called `name`, or nullptr.
    const param_desc* param(const char* name) const;
    bool has_param(const char* name) const { return param(name) != nullptr; }
};

const std::vector<slot_signature>& slot_catalogue();
// The number of slots in the dispatch table.
unsigned slot_count();
const slot_signature* find_slot_signature(const std::string& name);
const slot_signature* find_slot_signature(unsigned number);

} // namespace vuv::host
