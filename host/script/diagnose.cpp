// The warnings of `vuv run --warn`: calls unlikely to do what their author
// meant, and why a drawing call changed no pixel when the tool can tell.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "host/host_format.h"
#include "host/script.h"

namespace vuv::host {

namespace {

// Drawing calls after which no change is worth a word: the cursor and the
// area restore put back what was there, a clear of a clear screen is normal.
bool should_change(const slot_signature& s) { return s.effect == slot_effect::draws; }

// Calls whose coordinates are world units, clipped by the window (the
// banner and the area restore work in pixels or take nothing).
bool uses_window(const slot_signature& s) { return s.changes_pixels() && !s.params.empty(); }

// An argument word of a slot line by parameter name.
int16_t word_arg(const script_line& l, const char* name) {
    size_t i = 0;   // the argument of each parameter the caller supplies
    for (const param_desc& p : l.slot->params) {
        if (!caller_supplies(p.kind)) continue;
        if (std::strcmp(p.name, name) == 0) return static_cast<int16_t>(l.args[i].word());
        ++i;
    }
    return 0;
}

const arg* buffer_arg(const script_line& l) {
    for (const arg& a : l.args)
        if (a.type() != arg::kind::word) return &a;
    return nullptr;
}

bool is_relative(const slot_signature& s) { return s.has_param("dx"); }

// Rectangles draw nothing with reversed corners; lines take their points in
// any order.
bool is_rect(const slot_signature& s) { return std::string_view(s.name).ends_with("_rect"); }

// The world box a shape covers, when it is plain to tell.
struct world_box { int32_t x0, y0, x1, y1; };

std::optional<world_box> shape_box(const script_line& l, const driver_state_view& st) {
    auto box = [](int32_t ax, int32_t ay, int32_t bx, int32_t by) {
        return world_box{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
    };
    const slot_signature& s = *l.slot;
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
    const slot_signature& s = *l.slot;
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
    if (s.text == text_kind::cell && st) {
        // A character is drawn only with its 8 columns and one more inside
        // the window; the first one cut at the right edge ends the string.
        const arg* b = buffer_arg(l);
        const int32_t x = is_relative(s) ? st->pos_x + word_arg(l, "dx") : word_arg(l, "x");
        const int32_t first = std::max<int32_t>(x, st->win_xmin + ((x - st->win_xmin) % 8 + 8) % 8);
        const auto n = static_cast<int32_t>(b != nullptr ? b->data().size() : 0);
        if (n > 0 && first < x + 8 * n && first + 8 > st->win_xmax && x <= st->win_xmax) {
            return "cell text draws a character only where x + 8 <= xmax of the window (" +
                   std::to_string(st->win_xmax) + "), and the string is cut at the right edge before its first";
        }
    }
    if (s.has_param("rx") && (word_arg(l, "rx") == 0 || word_arg(l, "ry") == 0)) return "a half-extent is 0";
    if (s.has_param("rx") && (word_arg(l, "rx") < 0 || word_arg(l, "ry") < 0)) {
        const int16_t neg = word_arg(l, "rx") < 0 ? word_arg(l, "rx") : word_arg(l, "ry");
        return "the half-extents are unsigned: " + std::to_string(neg) + " is read as " +
               std::to_string(static_cast<uint16_t>(neg)) + ", an oval far larger than the window";
    }
    if (s.has_param("bx")) {
        const int32_t a = word_arg(l, "ax") - word_arg(l, "cx"), b = word_arg(l, "bx") - word_arg(l, "cx");
        if ((a > 0 && b < 0) || (a < 0 && b > 0)) {
            return "the rays to A and B lie on opposite sides of the centre (ax - cx and bx - cx differ in sign), "
                   "and an arc is drawn within one half only";
        }
    }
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


// What a slot needs of the session beyond its arguments: "" for nothing,
// else what needs the work buffer (and, for the cursor and the areas, the
// segments drv_open sets in it).
std::string needs_work_buffer(const script_line& l, const std::optional<driver_state_view>& st) {
    const std::string_view n = l.slot->name;
    const auto low = [&](const char* p) { return static_cast<uint8_t>(word_arg(l, p)); };
    if (n == "drv_arc") return "an arc keeps its spans";
    if (n == "drv_capture_band") return "the band is captured";
    if (n == "drv_save_area" || n == "drv_restore_area") return "the saved area is kept";
    if (n == "drv_cursor" && low("show") != 0 && (!st || st->cursor_style == 0)) return "the arrow's save-under is kept";
    if (n == "drv_raster_image" && low("orientation") != 0) return "a turned or mirrored image is built";
    if (n.starts_with("drv_thick_line") && low("style") != 0) {
        const bool rel = is_relative(*l.slot);
        const int32_t dx = rel ? word_arg(l, "dx") : word_arg(l, "x2") - word_arg(l, "x1");
        const int32_t dy = rel ? word_arg(l, "dy") : word_arg(l, "y2") - word_arg(l, "y1");
        if (dx != 0 && dy != 0 && std::abs(dx) != std::abs(dy)) return "a sloped filled thick line keeps its spans";
    }
    return {};
}

} // namespace

void script_runner::warn_contract(const script_line& l, const std::optional<driver_state_view>& st) {
    const std::string_view n = l.slot->name;
    if (n == "drv_set_color") {
        const uint16_t c = l.args[0].word();
        const std::string now = st ? std::to_string(st->color) : "as it was";
        if ((c & 0xFF) > 15) {
            warn(l, "colours are 0 to 15: drv_set_color " + std::to_string(l.args[0].number()) +
                        " is ignored and the colour stays " + now);
        } else if (c > 15) {
            warn(l, "only the low byte of a colour counts: drv_set_color " + std::to_string(l.args[0].number()) +
                        " sets colour " + std::to_string(c & 0xFF));
        }
    }
    if (n == "drv_set_scale") {
        const uint16_t d = l.args[0].word();
        if (d != 1 && table_max_ == 1) {
            warn(l, "divisor " + std::to_string(d) + " with no scale table (" +
                        (blocks_ ? "the session was opened with max_divisor 1" : "no drv_open or drv_alloc made one") +
                        "): a divisor other than 1 needs one; this driver divides without it, a host must not "
                        "count on that");
        } else if (d != 1 && table_max_ != 0 && d > table_max_) {
            warn(l, "divisor " + std::to_string(d) + " is above the max_divisor " + std::to_string(table_max_) +
                        " the scale table was sized for (drv_open's second argument)");
        }
    }
    const bool have = st ? st->work_buffer != 0 : blocks_;
    if (!have) {
        const std::string what = needs_work_buffer(l, st);
        if (!what.empty()) {
            warn(l, l.keyword + " needs the work buffer, where " + what +
                        ", and there is none yet (drv_open or drv_alloc makes it)");
        }
    }
}

void script_runner::note_session(const script_line& l, const call_result& r) {
    const std::string_view n = l.slot->name;
    if (n == "drv_close" || n == "drv_free") {
        blocks_ = false;
        table_max_ = 1;
    } else if ((n == "drv_open" || n == "drv_alloc") && !blocks_ && r.has("status")) {
        // Status 0 and 10 (no board) keep both blocks; 8 and a DOS error none.
        const uint16_t status = r.get("status");
        if (status == 0 || status == 10) {
            blocks_ = true;
            table_max_ = static_cast<uint16_t>(word_arg(l, "max_divisor"));
        }
    }
}

void script_runner::warn(const script_line& l, const std::string& what) {
    if (opt_.warnings == nullptr) return;
    // In one piece: the warnings' stream is often std::cerr, which writes
    // at every <<, and a run can warn on every line.
    std::string line = opt_.script_name;
    line += ':';
    line += std::to_string(l.number);
    line += ": warning: ";
    line += what;
    line += '\n';
    *opt_.warnings << line;
}

void script_runner::warn_before(const script_line& l, const std::optional<driver_state_view>& st) {
    for (const std::string& note : l.notes) warn(l, note);
    warn_contract(l, st);
    const slot_signature& s = *l.slot;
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
    const slot_signature& s = *l.slot;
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
