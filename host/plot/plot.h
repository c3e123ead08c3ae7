// `vuv plot`: a CAD host that draws a DXF drawing through the driver. The
// drawing is read with dxflib, its entities are turned into driver calls
// the way a plotting host of the board's time would, and the board's
// picture is what the user sees.
#pragma once
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "host/plot/drawing.h"
#include "host/session.h"
#include "pc/machine.h"

namespace vuv::plot {

struct plot_options {
    // Lines drawn as wide as their lineweights; unset: as the drawing's
    // $LWDISPLAY says.
    std::optional<bool> lineweights;
    // Only these layers are drawn (upper case); empty: every layer.
    std::vector<std::string> layers;
    // The part of the drawing to show, in drawing units (x1, y1, x2, y2);
    // without it the extents of what is drawn fill the screen.
    std::optional<std::tuple<double, double, double, double>> window;
    // Leaves the session open at the end (an interactive host goes on
    // drawing over the plot); otherwise the plot ends with drv_close.
    bool keep_open = false;
};

// What became of the drawing's entities: per DXF type, drawn or skipped
// with the reason. Entities of the ENTITIES section are counted apart from
// those drawn through blocks (inserts and dimensions).
struct summary {
    struct key {
        bool in_block;
        std::string type;
        std::string reason;   // empty: drawn
        bool operator<(const key& o) const {
            return std::tie(in_block, type, reason) < std::tie(o.in_block, o.type, o.reason);
        }
    };
    std::map<key, unsigned> counts;
    // Drawn entities drawn in a simpler form, with how (e.g. rotated text as
    // its baseline): each entity counted once for each way.
    std::map<key, unsigned> notes;
    void note(bool in_block, const std::string& type, const std::string& how);
    void next_entity() { noted_.clear(); }
    unsigned calls = 0;          // slot calls made
    double units_to_pixels = 0;  // the view's k
    double centre_x = 0, centre_y = 0;
    // The rectangle of the drawing the view was fitted to, as --window
    // takes it: plotting with it as the window gives the same picture.
    double view_x1 = 0, view_y1 = 0, view_x2 = 0, view_y2 = 0;

    unsigned drawn(const std::string& type, bool in_block = false) const;
    unsigned skipped(const std::string& type, bool in_block = false) const;
    unsigned total_drawn() const;
    unsigned total_skipped() const;
    void print(std::ostream& out, const std::string& file) const;

private:
    std::set<std::string> noted_;   // the ways the entity in hand has been noted
};

// Opens a session, sets the view, draws every entity and closes the
// session. Every slot call is also written to `script` (when given) as a
// host-script line that `vuv run` replays to the same picture.
summary plot_drawing(const drawing& d, host::session& s, const plot_options& o, std::ostream* script);

// The grey level (8 to 15) a DXF colour is drawn in: an ACI index 1..255,
// or a true colour 0xRRGGBB when rgb >= 0.
int grey_of(int aci, int rgb = -1);

// A DXF text string as the driver's font shows it: control sequences
// resolved, non-ASCII letters folded, overlined characters with bit 7 set.
// MTEXT's formatting is removed and its paragraphs become '\n'.
// With `lost`, what could not be shown is added to it: text_folded for
// characters the font lacks (drawn as plain letters or '?'),
// text_unformatted for formatting dropped (fonts, heights, colours,
// underlines).
enum : unsigned { text_folded = 1, text_unformatted = 2 };
// `nbsp` is what MTEXT's non-breaking space (\~) becomes, so that a caller
// that wraps lines can tell it from a space.
std::string driver_text(const std::string& raw, bool mtext, unsigned* lost = nullptr, char nbsp = ' ');

// `vuv plot FILE.dxf [options]`; argv[1] is "plot". Returns the exit status.
int plot_command(int argc, char** argv);

} // namespace vuv::plot
