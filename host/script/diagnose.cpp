// The warnings of `vuv run --warn`: calls unlikely to do what their author
// meant, and why a drawing call changed no pixel when the tool can tell.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "host/host_format.h"
#include "host/script.h"

namespace vuv::host {

namespace {

// Drawing calls after which no change is worth a word: the cursor and the
// area restore put back what was there, a clear of a clear screen is normal.
bool should_change(const slot_spec& s) { return s.effect == slot_effect::draws; }

// Calls whose coordinates are world units, clipped by the window (the
// banner and the area restore work in pixels or take nothing).
bool uses_window(const slot_spec& s) { return s.changes_pixels() && !s.params.empty(); }

// An argument word of a slot line by parameter name.
int16_t word_arg(const script_line& l, const char* name) {
    const std::vector<const param_desc*> in = input_params(*l.slot);
    for (size_t i = 0; i < in.size(); ++i) {
        if (std::string_view(in[i]->name) == name) return static_cast<int16_t>(l.args[i].word());
    }
    return 0;
}

const arg* buffer_arg(const script_line& l) {
    for (const arg& a : l.args)
        if (a.type() != arg::kind::word) return &a;
    return nullptr;
}

bool is_relative(const slot_spec& s) { return s.has_param("dx"); }

// Rectangles draw nothing with reversed corners; lines take their points in
// any order.
bool is_rect(const slot_spec& s) { return std::string_view(s.name).ends_with("_rect"); }

// The world box a shape covers, when it is plain to tell.
struct world_box { int32_t x0, y0, x1, y1; };

std::optional<world_box> shape_box(const script_line& l, const driver_state_view& st) {
    auto box = [](int32_t ax, int32_t ay, int32_t bx, int32_t by) {
        return world_box{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
    };
    const slot_spec& s = *l.slot;
    // Only shapes that lie within their points: a width, a string or a
    // pattern reaches further than the points tell.
    const bool plain = !s.has_param("width") && s.text == text_kind::none;
    if (!s.changes_pixels() || !plain) return std::nullopt;
    if (s.has_param("x1") && s.has_param("y2"))
        return box(word_arg(l, "x1"), word_arg(l, "y1"), word_arg(l, "x2"), word_arg(l, "y2"));
    if (s.has_param("rx")) {
        const int32_t x = is_relative(s) ? st.pos_x + word_arg(l, "dx") : word_arg(l, "x");
        const int32_t y = is_relative(s) ? st.pos_y + word_arg(l, "dy") : word_arg(l, "y");
        const auto rx = static_cast<uint16_t>(word_arg(l, "rx")), ry = static_cast<uint16_t>(word_arg(l, "ry"));
        return box(x - rx, y - ry, x + rx, y + ry);
    }
    if (is_relative(s) && s.params.size() == 2)
        return box(st.pos_x, st.pos_y, st.pos_x + word_arg(l, "dx"), st.pos_y + word_arg(l, "dy"));
    return std::nullopt;
}

// Why a drawing call could change no pixel, when the tool can tell.
std::string why_nothing(const script_line& l, const std::optional<driver_state_view>& st) {
    const slot_spec& s = *l.slot;
    const bool text = s.text != text_kind::none;
    if (st && st->window_reversed()) return "the window is reversed (xmin > xmax or ymin > ymax)";
    if (st && (st->plane_mask & 0x0F) == 0) return "colour " + std::to_string(st->color) + " selects no plane";
    if (s.text == text_kind::cell && st && st->divisor != 1) {
        return "character-cell text draws only at divisor 1, and the divisor is " + std::to_string(st->divisor);
    }
    if (s.text == text_kind::sized && word_arg(l, "size") == 0) return "size 0";
    if (text) {
        const arg* b = buffer_arg(l);
        if (b != nullptr && b->data().empty()) return "the string is empty";
        if (s.has_param("max_index") && word_arg(l, "max_index") < 0) {
            return "a max_index below 0 takes no characters";
        }
    }
    if (s.text == text_kind::cell && st) {
        // A cell string is drawn only where its 8 rows fit in the window.
        const int32_t y = is_relative(s) ? st->pos_y + word_arg(l, "dy") : word_arg(l, "y");
        if (y - 7 < st->win_ymin || y > st->win_ymax) {
            return "cell text draws only where its 8 rows fit in the window: y from " +
                   std::to_string(st->win_ymin + 7) + " to " + std::to_string(st->win_ymax);
        }
    }
    if (s.has_param("rx") && (word_arg(l, "rx") == 0 || word_arg(l, "ry") == 0)) return "a half-extent is 0";
    if (s.has_param("r") && word_arg(l, "r") <= 0) return "the radius is 0 or less";
    if (is_rect(s) && (word_arg(l, "x1") > word_arg(l, "x2") || word_arg(l, "y1") > word_arg(l, "y2"))) {
        return "the corners are reversed (x1 > x2 or y1 > y2)";
    }
    if (s.has_param("count") && word_arg(l, "count") <= 0) return "the count is 0 or less";
    if (s.has_param("rows") && (word_arg(l, "rows") == 0 || word_arg(l, "row_bytes") == 0)) return "size 0";
    if (st) {
        if (const std::optional<world_box> b = shape_box(l, *st)) {
            if (b->x1 < st->win_xmin || b->x0 > st->win_xmax || b->y1 < st->win_ymin || b->y0 > st->win_ymax) {
                return "it lies outside the window " + std::to_string(st->win_xmin) + "," +
                       std::to_string(st->win_ymin) + ".." + std::to_string(st->win_xmax) + "," +
                       std::to_string(st->win_ymax);
            }
        }
    }
    return {};
}


} // namespace

void script_runner::warn(const script_line& l, const std::string& what) {
    if (opt_.warnings == nullptr) return;
    *opt_.warnings << opt_.script_name << ":" << l.number << ": warning: " << what << "\n";
}

void script_runner::warn_before(const script_line& l, const std::optional<driver_state_view>& st) {
    for (const std::string& note : l.notes) warn(l, note);
    const slot_spec& s = *l.slot;
    const arg* buf = buffer_arg(l);
    if (s.has_param("points") && buf != nullptr) {
        const int16_t count = word_arg(l, "count");
        if (count > 0 && buf->data().size() < size_t{4} * static_cast<size_t>(count)) {
            warn(l, "the point list holds " + std::to_string(buf->data().size() / 4) + " points (" +
                        std::to_string(buf->data().size()) + " bytes), fewer than its count " + std::to_string(count));
        }
    }
    if (s.has_param("image") && buf != nullptr) {
        // An image with an orientation is read as its source, which the
        // source extents describe.
        const auto w = [&](const char* n) { return uint32_t{static_cast<uint16_t>(word_arg(l, n))}; };
        const bool turned = (w("orientation") & 0xFF) != 0;
        const uint32_t need = turned ? (w("src_max_y") + 1) * ((w("src_max_x") >> 3) + 1) : w("rows") * w("row_bytes");
        if (buf->data().size() < need) {
            warn(l, "the image buffer holds " + std::to_string(buf->data().size()) + " bytes; " +
                        (turned ? "(src_max_y + 1) x (src_max_x / 8 + 1)" : "rows x row_bytes") + " asks for " +
                        std::to_string(need));
        }
    }
    if (uses_window(s) && st && st->window_initial() && !told_window_) {
        told_window_ = true;
        warn(l, "the window is still at its initial value 0,0..0,0, so only world point (0, 0) can draw; set it "
                "with drv_set_window");
    }
}

void script_runner::warn_after(const script_line& l, const std::optional<driver_state_view>& st, bool graphics,
                               uint64_t window_writes, const picture_diff& changed) {
    const slot_spec& s = *l.slot;
    if (!s.changes_pixels()) return;
    if (!graphics) {
        warn(l, l.keyword + " draws with no open session (drv_open puts the board into graphics)");
        return;
    }
    if (!should_change(s) || changed.differing > 0) return;
    // The escape (an empty string followed by 0xFF) only selects the
    // larger symbols for the next string.
    const arg* buf = buffer_arg(l);
    if (s.text == text_kind::sized && s.param("string")->kind == param_kind::lstr_ptr && buf != nullptr &&
        buf->type() == arg::kind::bytes && buf->data().size() >= 2 &&
        buf->data()[0] == 0 && buf->data()[1] == 0xFF)
        return;
    std::string why = why_nothing(l, st);
    if (why.empty() && window_writes > 0) {
        why = "the pixels it wrote already had these values, or lie beyond the visible screen";
    }
    warn(l, l.keyword + " changed no pixel" + (why.empty() ? "" : ": " + why));
}

} // namespace vuv::host
