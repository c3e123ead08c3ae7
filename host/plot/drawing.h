// A DXF drawing as the plotter needs it: layers, blocks and entities in
// drawing units, read with dxflib. Nothing here knows about the screen.
#pragma once
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace vuv::plot {

// A file that cannot be plotted: unreadable, not DXF, or malformed. The
// message is meant to follow "FILE: ".
class plot_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct vec {
    double x = 0, y = 0;
};
inline vec operator+(vec a, vec b) { return {a.x + b.x, a.y + b.y}; }
inline vec operator-(vec a, vec b) { return {a.x - b.x, a.y - b.y}; }
inline vec operator*(vec a, double s) { return {a.x * s, a.y * s}; }

struct layer_info {
    int color = 7;                        // ACI; the layer table keeps it positive
    int color24 = -1;                     // 0xRRGGBB true colour, -1 when none
    std::string linetype = "CONTINUOUS";
    bool frozen = false;
    bool off = false;                     // a negative colour in the layer table
    int lineweight = -3;                  // hundredths of a millimetre; -3 the default
};

// Where an entity's attributes come from: the entity itself, its layer, or
// (inside a block) the insert that places it.
struct attributes {
    std::string layer = "0";
    int color = 256;                      // 256 BYLAYER, 0 BYBLOCK
    int color24 = -1;
    std::string linetype = "BYLAYER";
    int lineweight = -1;                  // hundredths of a millimetre; -1 BYLAYER, -2 BYBLOCK, -3 the default
};

enum class entity_kind {
    line, circle, arc, polyline, ellipse, spline, point, text, mtext,
    insert, dimension, solid, face, hatch, leader, unsupported
};

// One edge of a hatch boundary, in the hatch's own coordinates.
struct hatch_edge {
    enum class type { line, arc, ellipse, spline, polyline } t = type::line;
    vec a, b;                             // line ends
    vec centre, major;                    // arc / ellipse: major axis end relative to the centre
    double radius = 0, ratio = 1;
    double start = 0, end = 0;            // radians, counter-clockwise from start to end
    std::vector<vec> points;              // spline control points / polyline vertices
    std::vector<double> knots, weights, bulges;
    unsigned degree = 3;
    bool closed = false;
    bool through_fit_points = false;      // a spline given by fit points alone, drawn through them straight
};

struct entity {
    entity_kind kind = entity_kind::unsupported;
    std::string type;                     // the DXF name, for the summary
    attributes attr;
    bool mirrored = false;                // extrusion (0, 0, -1): x of its plane is -x
    bool tilted = false;                  // extrusion not along z: its plane stands at an angle to the drawing's

    std::vector<vec> points;              // line ends, polyline vertices, solid corners, spline control points
    std::vector<double> bulges;           // per polyline vertex
    std::vector<double> start_widths, end_widths;   // per polyline vertex: the widths of the segment it starts
    std::vector<double> knots, weights;
    unsigned degree = 3;
    bool closed = false;
    bool through_fit_points = false;      // SPLINE: fit points alone, drawn through them straight

    vec centre, major;                    // circle / arc / ellipse; major axis end relative to the centre
    double radius = 0, ratio = 1;
    double start = 0, end = 0;            // arc: degrees; ellipse: radians

    std::string text;                     // TEXT / MTEXT, raw
    double height = 0, angle = 0;         // text height; text rotation (degrees) or insert rotation (degrees)
    vec align;                            // TEXT second alignment point; MTEXT direction vector
    int halign = 0, valign = 0;           // TEXT justification; MTEXT attachment in halign (1..9)
    int text_flags = 0;                   // TEXT generation: 2 mirrored in x, 4 upside down
    double width_factor = 1;              // TEXT / MTEXT: the entity's, or else its style's
    double ref_width = 0;                 // MTEXT: the width its lines wrap at, 0 for none
    double spacing = 1;                   // MTEXT line spacing factor

    std::string block;                    // INSERT / DIMENSION
    vec scale{1, 1};
    int cols = 1, rows = 1;
    double col_spacing = 0, row_spacing = 0;

    bool solid_fill = false;              // HATCH
    std::vector<std::vector<hatch_edge>> loops;
    // A pattern hatch's lines, as the hatch itself defines them (already
    // at the pattern's scale and angle): one family of parallel lines each.
    struct pattern_line {
        double angle = 0;                 // degrees
        vec base, offset;                 // a point of the first line; the step to the next line
        std::vector<double> dashes;       // positive dash, negative gap, 0 dot; empty for solid lines
    };
    std::vector<pattern_line> pattern;

    std::string reason;                   // why an unsupported entity is not drawn
};

struct block {
    vec base;
    std::vector<entity> entities;
};

struct drawing {
    std::map<std::string, layer_info> layers;          // by upper-case name
    bool lineweights_shown = false;                    // the header's $LWDISPLAY
    std::map<std::string, bool> dashed_linetypes;      // by upper-case name: true when it has dashes
    std::map<std::string, double> style_widths;        // text styles' width factors, by upper-case name
    std::map<std::string, block> blocks;               // by upper-case name
    std::vector<entity> entities;                      // the ENTITIES section, in file order
    // Entities of the ENTITIES section the DXF library gave no record for
    // (types it does not read), by DXF name.
    std::map<std::string, unsigned> unread;
    // The same for the blocks' entities.
    std::map<std::string, unsigned> unread_in_blocks;
};

// Reads a DXF file. Throws plot_error for a file that cannot be read or is
// not a well-formed DXF file (the message names the line).
drawing read_drawing(const std::string& path);
// The same for the file's bytes.
drawing parse_drawing(const std::string& bytes);

std::string upper(std::string s);

} // namespace vuv::plot
