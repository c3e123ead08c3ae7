/*
 * Holds the host's table of the driver's 52 slots and answers questions about it. make() fills the
 * table once, on the first call of slot_catalogue(), and all the rest reads that one constant
 * vector: the lookup by number indexes it directly, the lookup by name goes through a hash map of
 * pointers into it. A row's position must therefore equal its slot number. The signature methods
 * work from a row's parameter kinds, result kind and effect, so they follow a changed row by
 * themselves; the argument texts in host/slot_reference.cpp are matched to it by position and must
 * be changed with it.
 */
#include "host/slot_catalogue.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

namespace vuv::host {

// A plain word takes one stack word, and every other kind is a far pointer, whose offset and
// segment take two. drv_text_cstr has four parameters but five words: 1 for max_index, 2 for
// string and 1 each for x and y. A new param_kind counts as two unless it is named here.
unsigned slot_signature::words() const {
    unsigned n = 0;
    for (const param_desc& p : params) n += p.kind == param_kind::word ? 1 : 2;
    return n;
}

// A call can give something back in registers or through a far pointer that the driver writes.
// drv_get_color counts by its al_byte result, drv_open by its pointers buffer and status. A new
// output kind has to be added to the test below, or its slots count as having none.
bool slot_signature::has_outputs() const {
    if (result != result_kind::none) return true;
    for (const param_desc& p : params) {
        if (p.kind == param_kind::out_word || p.kind == param_kind::out_byte ||
            p.kind == param_kind::out_band)
            return true;
    }
    return false;
}

// reads_back is left out because it only copies pixels: drv_save_area gives false, while
// drv_restore_area and drv_cursor, both marked restores, give true.
bool slot_signature::changes_pixels() const {
    return effect == slot_effect::draws || effect == slot_effect::clears || effect == slot_effect::restores;
}

// The match is exact and case-sensitive, and the pointer leads into this signature's own params,
// so it lives no longer than they do. `name` must not be null, since its first character is read
// before anything else.
const param_desc* slot_signature::param(const char* name) const {
    // The first letters first: the warnings look names up on every call,
    // and most names differ there.
    for (const param_desc& p : params)
        if (p.name[0] == name[0] && std::strcmp(p.name, name) == 0) return &p;
    // An empty name ends here too: no parameter name in the catalogue starts with the NUL that it
    // would have to match.
    return nullptr;
}

namespace {

using K = param_kind;
using R = result_kind;
using E = slot_effect;
using T = text_kind;
using G = slot_group;

// Each row gives number, name, effect, group and params, then result and text where they differ
// from none. The fields are positional, so a text slot has to spell out R::none to reach its text
// kind.
std::vector<slot_signature> make() {
    // Shared by drv_open and drv_alloc: two far pointers and one word, five words on the stack.
    const std::vector<param_desc> open_params = {
        {"buffer", K::out_word}, {"max_divisor", K::word}, {"status", K::out_byte}};
    const std::vector<param_desc> rect = {{"x1", K::word}, {"y1", K::word}, {"x2", K::word}, {"y2", K::word}};
    // The same four names serve as the edges of a rectangle and as the two ends of a line.
    const std::vector<param_desc> two_points = rect;
    const std::vector<param_desc> delta = {{"dx", K::word}, {"dy", K::word}};
    // The rows must stay in number order without a gap, because find_slot_signature(unsigned) uses
    // the number as the index and does not compare it with the row's own field.
    return {
        {0, "drv_open", E::session, G::session, open_params},
        {1, "drv_close", E::session, G::session, {}},
        {2, "drv_alloc", E::session, G::session, open_params},
        {3, "drv_free", E::session, G::session, {}},
        {4, "drv_get_work_buffer", E::session, G::session, {}, R::dx_ax_ptr},
        {5, "drv_show_banner", E::draws, G::text, {}},
        {6, "drv_get_extent", E::state, G::state, {{"max_x", K::out_word}, {"max_y", K::out_word}}},
        {7, "drv_get_color", E::state, G::state, {}, R::al_byte},
        {8, "drv_set_color", E::state, G::state, {{"color", K::word}}},
        {9, "drv_get_scale", E::state, G::state, {}, R::ax_word},
        {10, "drv_set_scale", E::state, G::state, {{"divisor", K::word}}},
        {11, "drv_set_window", E::state, G::state, {{"xmin", K::word}, {"ymin", K::word}, {"xmax", K::word},
                                                   {"ymax", K::word}}},
        {12, "drv_set_offset", E::state, G::state, {{"x", K::word}, {"y", K::word}}},
        {13, "drv_cursor", E::restores, G::areas, {{"show", K::word}, {"x", K::word}, {"y", K::word}}},
        {14, "drv_set_cursor_style", E::state, G::state, {{"style", K::word}, {"arm", K::word}}},
        {15, "drv_save_state", E::state, G::state, {}},
        {16, "drv_restore_state", E::state, G::state, {}},
        {17, "drv_arc", E::draws, G::lines, {{"cx", K::word}, {"cy", K::word}, {"ax", K::word}, {"ay", K::word},
                                            {"bx", K::word}, {"by", K::word}, {"r", K::word}, {"w", K::word}}},
        {18, "drv_reserved_18", E::state, G::state, {{"a", K::word}, {"b", K::word}, {"c", K::word}}},
        {19, "drv_wide_line", E::draws, G::lines, two_points},
        {20, "drv_wide_line_rel", E::draws, G::lines, delta},
        {21, "drv_oval", E::draws, G::lines, {{"x", K::word}, {"y", K::word}, {"rx", K::word}, {"ry", K::word},
                                             {"fill", K::word}}},
        {22, "drv_oval_rel", E::draws, G::lines, {{"dx", K::word}, {"dy", K::word}, {"rx", K::word}, {"ry", K::word},
                                                 {"fill", K::word}}},
        {23, "drv_dashed_line", E::draws, G::lines, two_points},
        {24, "drv_dashed_line_rel", E::draws, G::lines, delta},
        {25, "drv_dot_grid", E::draws, G::lines, {{"spacing", K::word}}},
        {26, "drv_dot_grid_ex", E::draws, G::lines, {{"spacing", K::word}, {"phase_x", K::word},
                                                    {"phase_y", K::word}}},
        {27, "drv_point_pattern", E::draws, G::lines, {{"count", K::word}, {"points", K::data_ptr}}},
        {28, "drv_line", E::draws, G::lines, two_points},
        {29, "drv_line_rel", E::draws, G::lines, delta},
        {30, "drv_move_to", E::state, G::state, {{"x", K::word}, {"y", K::word}}},
        {31, "drv_move_rel", E::state, G::state, delta},
        {32, "drv_raster_image", E::draws, G::areas, {{"image", K::data_ptr}, {"rows", K::word},
                                                     {"row_bytes", K::word}, {"rel_x", K::word}, {"rel_y", K::word},
                                                     {"src_max_x", K::word}, {"src_max_y", K::word},
                                                     {"orientation", K::word}}},
        {33, "drv_text_cstr", E::draws, G::text, {{"max_index", K::word}, {"string", K::cstr_ptr}, {"x", K::word},
                                                 {"y", K::word}}, R::none, T::cell},
        {34, "drv_text_cstr_rel", E::draws, G::text, {{"max_index", K::word}, {"string", K::cstr_ptr}, {"dx", K::word},
                                                     {"dy", K::word}}, R::none, T::cell},
        {35, "drv_sized_text_cstr", E::draws, G::text, {{"max_index", K::word}, {"string", K::cstr_ptr},
                                                       {"x", K::word}, {"y", K::word},
                                                       {"size", K::word}}, R::none, T::sized},
        {36, "drv_sized_text_cstr_rel", E::draws, G::text, {{"max_index", K::word}, {"string", K::cstr_ptr},
                                                           {"dx", K::word}, {"dy", K::word},
                                                           {"size", K::word}}, R::none, T::sized},
        {37, "drv_text", E::draws, G::text, {{"string", K::lstr_ptr}, {"x", K::word},
                                            {"y", K::word}}, R::none, T::cell},
        {38, "drv_text_rel", E::draws, G::text, {{"string", K::lstr_ptr}, {"dx", K::word},
                                                {"dy", K::word}}, R::none, T::cell},
        {39, "drv_sized_text", E::draws, G::text, {{"string", K::lstr_ptr}, {"x", K::word}, {"y", K::word},
                                                  {"size", K::word}}, R::none, T::sized},
        {40, "drv_sized_text_rel", E::draws, G::text, {{"string", K::lstr_ptr}, {"dx", K::word}, {"dy", K::word},
                                                      {"size", K::word}}, R::none, T::sized},
        {41, "drv_thick_line", E::draws, G::lines, {{"x1", K::word}, {"y1", K::word}, {"x2", K::word}, {"y2", K::word},
                                                   {"width", K::word}, {"style", K::word}}},
        {42, "drv_thick_line_rel", E::draws, G::lines, {{"dx", K::word}, {"dy", K::word}, {"width", K::word},
                                                       {"style", K::word}}},
        {43, "drv_clear_rect", E::clears, G::areas, rect},
        {44, "drv_fill_rect", E::draws, G::areas, rect},
        {45, "drv_invert_rect", E::draws, G::areas, rect},
        {46, "drv_set_xor_all", E::state, G::state, {}},
        {47, "drv_set_normal_mode", E::state, G::state, {}},
        {48, "drv_set_xor_mode", E::state, G::state, {}},
        {49, "drv_save_area", E::reads_back, G::readback, rect},
        {50, "drv_restore_area", E::restores, G::readback, {}},
        {51, "drv_capture_band", E::reads_back, G::readback, {{"first_row", K::word}, {"row_count", K::word},
                                                             {"band", K::out_band}}},
    };
}

}  // namespace

// The vector is constant once built and never grows, so references and pointers to its rows stay
// valid for the rest of the run.
const std::vector<slot_signature>& slot_catalogue() {
    static const std::vector<slot_signature> table = make();
    return table;
}

unsigned slot_count() { return static_cast<unsigned>(slot_catalogue().size()); }

// The keys are views of the name literals and the values point into the catalogue, so nothing is
// copied; both outlive the map's use.
const slot_signature* find_slot_signature(const std::string& name) {
    // Every line of a script names its slot: a look-up, not a search.
    static const std::unordered_map<std::string_view, const slot_signature*> by_name = [] {
        std::unordered_map<std::string_view, const slot_signature*> m;
        // `s` must be a reference: the address of a copy would dangle after its turn of the loop.
        // Of two rows with the same name, emplace would keep the first.
        for (const slot_signature& s : slot_catalogue()) m.emplace(s.name, &s);
        return m;
    }();
    const auto it = by_name.find(name);
    return it == by_name.end() ? nullptr : it->second;
}

const slot_signature* find_slot_signature(unsigned number) {
    const auto& t = slot_catalogue();
    // One comparison is enough for an unsigned number: 51 gives the last row, 52 gives nullptr,
    // and a negative value converted by a caller becomes a large one and gives nullptr as well.
    return number < t.size() ? &t[number] : nullptr;
}

} // namespace vuv::host
