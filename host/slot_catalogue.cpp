#include "host/slot_catalogue.h"

#include <string_view>
#include <unordered_map>

namespace vuv::host {

unsigned slot_spec::words() const {
    unsigned n = 0;
    for (const param_desc& p : params) n += p.kind == param_kind::word ? 1 : 2;
    return n;
}

bool slot_spec::has_outputs() const {
    if (result != result_kind::none) return true;
    for (const param_desc& p : params) {
        if (p.kind == param_kind::out_word || p.kind == param_kind::out_byte ||
            p.kind == param_kind::out_band)
            return true;
    }
    return false;
}

namespace {

using K = param_kind;
using R = result_kind;

std::vector<slot_spec> make() {
    const std::vector<param_desc> open_params = {
        {"buffer", K::out_word}, {"max_divisor", K::word}, {"status", K::out_byte}};
    const std::vector<param_desc> rect = {{"x1", K::word}, {"y1", K::word}, {"x2", K::word}, {"y2", K::word}};
    const std::vector<param_desc> two_points = rect;
    const std::vector<param_desc> delta = {{"dx", K::word}, {"dy", K::word}};
    return {
        {0, "drv_open", open_params},
        {1, "drv_close", {}},
        {2, "drv_alloc", open_params},
        {3, "drv_free", {}},
        {4, "drv_get_work_buffer", {}, R::dx_ax_ptr},
        {5, "drv_show_banner", {}},
        {6, "drv_get_extent", {{"max_x", K::out_word}, {"max_y", K::out_word}}},
        {7, "drv_get_color", {}, R::al_byte},
        {8, "drv_set_color", {{"color", K::word}}},
        {9, "drv_get_scale", {}, R::ax_word},
        {10, "drv_set_scale", {{"divisor", K::word}}},
        {11, "drv_set_window", {{"xmin", K::word}, {"ymin", K::word}, {"xmax", K::word}, {"ymax", K::word}}},
        {12, "drv_set_offset", {{"x", K::word}, {"y", K::word}}},
        {13, "drv_cursor", {{"show", K::word}, {"x", K::word}, {"y", K::word}}},
        {14, "drv_set_cursor_style", {{"style", K::word}, {"arm", K::word}}},
        {15, "drv_save_state", {}},
        {16, "drv_restore_state", {}},
        {17, "drv_arc", {{"cx", K::word}, {"cy", K::word}, {"ax", K::word}, {"ay", K::word},
                         {"bx", K::word}, {"by", K::word}, {"r", K::word}, {"w", K::word}}},
        {18, "drv_reserved_18", {{"a", K::word}, {"b", K::word}, {"c", K::word}}},
        {19, "drv_wide_line", two_points},
        {20, "drv_wide_line_rel", delta},
        {21, "drv_oval", {{"x", K::word}, {"y", K::word}, {"rx", K::word}, {"ry", K::word}, {"fill", K::word}}},
        {22, "drv_oval_rel", {{"dx", K::word}, {"dy", K::word}, {"rx", K::word}, {"ry", K::word}, {"fill", K::word}}},
        {23, "drv_dashed_line", two_points},
        {24, "drv_dashed_line_rel", delta},
        {25, "drv_dot_grid", {{"spacing", K::word}}},
        {26, "drv_dot_grid_ex", {{"spacing", K::word}, {"phase_x", K::word}, {"phase_y", K::word}}},
        {27, "drv_point_pattern", {{"count", K::word}, {"points", K::data_ptr}}},
        {28, "drv_line", two_points},
        {29, "drv_line_rel", delta},
        {30, "drv_move_to", {{"x", K::word}, {"y", K::word}}},
        {31, "drv_move_rel", delta},
        {32, "drv_raster_image", {{"image", K::data_ptr}, {"rows", K::word}, {"row_bytes", K::word},
                                  {"rel_x", K::word}, {"rel_y", K::word}, {"src_max_x", K::word},
                                  {"src_max_y", K::word}, {"orientation", K::word}}},
        {33, "drv_text_cstr", {{"max_index", K::word}, {"string", K::cstr_ptr}, {"x", K::word}, {"y", K::word}}},
        {34, "drv_text_cstr_rel", {{"max_index", K::word}, {"string", K::cstr_ptr}, {"dx", K::word}, {"dy", K::word}}},
        {35, "drv_sized_text_cstr", {{"max_index", K::word}, {"string", K::cstr_ptr}, {"x", K::word},
                                     {"y", K::word}, {"size", K::word}}},
        {36, "drv_sized_text_cstr_rel", {{"max_index", K::word}, {"string", K::cstr_ptr}, {"dx", K::word},
                                         {"dy", K::word}, {"size", K::word}}},
        {37, "drv_text", {{"string", K::lstr_ptr}, {"x", K::word}, {"y", K::word}}},
        {38, "drv_text_rel", {{"string", K::lstr_ptr}, {"dx", K::word}, {"dy", K::word}}},
        {39, "drv_sized_text", {{"string", K::lstr_ptr}, {"x", K::word}, {"y", K::word}, {"size", K::word}}},
        {40, "drv_sized_text_rel", {{"string", K::lstr_ptr}, {"dx", K::word}, {"dy", K::word}, {"size", K::word}}},
        {41, "drv_thick_line", {{"x1", K::word}, {"y1", K::word}, {"x2", K::word}, {"y2", K::word},
                                {"width", K::word}, {"style", K::word}}},
        {42, "drv_thick_line_rel", {{"dx", K::word}, {"dy", K::word}, {"width", K::word}, {"style", K::word}}},
        {43, "drv_clear_rect", rect},
        {44, "drv_fill_rect", rect},
        {45, "drv_invert_rect", rect},
        {46, "drv_set_xor_all", {}},
        {47, "drv_set_normal_mode", {}},
        {48, "drv_set_xor_mode", {}},
        {49, "drv_save_area", rect},
        {50, "drv_restore_area", {}},
        {51, "drv_capture_band", {{"first_row", K::word}, {"row_count", K::word}, {"band", K::out_band}}},
    };
}

} // namespace

const std::vector<slot_spec>& slot_catalogue() {
    static const std::vector<slot_spec> table = make();
    return table;
}

const slot_spec* find_slot_spec(const std::string& name) {
    // Every line of a script names its slot: a look-up, not a search.
    static const std::unordered_map<std::string_view, const slot_spec*> by_name = [] {
        std::unordered_map<std::string_view, const slot_spec*> m;
        for (const slot_spec& s : slot_catalogue()) m.emplace(s.name, &s);
        return m;
    }();
    const auto it = by_name.find(name);
    return it == by_name.end() ? nullptr : it->second;
}

const slot_spec* find_slot_spec(unsigned number) {
    const auto& t = slot_catalogue();
    return number < t.size() ? &t[number] : nullptr;
}

} // namespace vuv::host
