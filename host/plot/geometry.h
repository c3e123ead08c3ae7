// Drawing-unit geometry the plotter flattens a drawing into: affine
// placement of blocks, and the primitives every entity becomes. A sink
// receives them: one measures their extents, one draws them.
#pragma once
#include <string>
#include <vector>

#include "host/plot/drawing.h"

namespace vuv::plot {

constexpr double pi = 3.14159265358979323846;

struct xform {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;   // x' = a x + b y + e, y' = c x + d y + f
    vec operator()(vec p) const { return {a * p.x + b * p.y + e, c * p.x + d * p.y + f}; }
    vec linear(vec p) const { return {a * p.x + b * p.y, c * p.x + d * p.y}; }
    xform then(const xform& o) const;                     // o applied after this
    static xform translate(vec t) { return {1, 0, 0, 1, t.x, t.y}; }
    static xform rotate(double degrees);
    static xform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
};

struct stroke {
    int grey = 15;          // 8..15
    bool dashed = false;
    int width = 1;          // pixels, 1..4: the lineweight
};

// p(t) = c + u cos t + v sin t for t from t0 to t1 (either direction): an
// elliptical arc, a circle when u and v are perpendicular and equally long.
struct conic {
    vec c, u, v;
    double t0 = 0, t1 = 2 * pi;
    bool full() const;
    vec at(double t) const;
    // Brings t0 within one turn of zero and the sweep to at most one turn
    // either way, so that nothing walks an angle of 1e20 in steps of 2 pi
    // (which stop moving past 2^55). False when an angle is not finite.
    bool reduce();
};

// From `start` counter-clockwise to `end` (angles of `turn` to a full turn),
// reduced to one turn: start within one turn of zero, end above it by at
// most one turn. False when either is not finite.
bool ccw_sweep(double& start, double& end, double turn);

struct spline {
    // De Boor's recursion costs the degree squared at every point; no real
    // drawing's curves come near this.
    static constexpr unsigned max_degree = 16;
    unsigned degree = 3;
    std::vector<vec> points;      // control points
    std::vector<double> knots;    // a valid clamped or open vector, or empty for a clamped uniform one
    std::vector<double> weights;  // one per control point, or empty
    // The curve at n + 1 evenly spaced parameters across its domain, at
    // most max_degree.
    std::vector<vec> sample(unsigned n) const;
};

// One line of text as the driver draws it: `origin` the left end of its
// base line, `run` the base line's full length and direction, `up` the
// cap height's direction and size, `bytes` what the driver is given.
// The run is the room the drawing gives the text: the driver's size is
// the largest that keeps the text within it and within the cap height.
// A spread line (TEXT fitted between two points) has its characters
// spaced out to fill the run.
struct text_line {
    vec origin, run, up;
    std::string bytes;
    bool spread = false;
};

// One piece of the boundary of a filled region: a run of straight edges
// through `points`, a conic arc, or a spline. The pieces of a loop follow
// one another round it, each in either direction.
struct boundary_piece {
    enum class type { points, conic, spline } t = type::points;
    std::vector<vec> points;
    conic arc;
    spline curve;
};
// A filled region: its loops, filled by the even-odd rule, so that a loop
// inside another is a hole.
using region = std::vector<std::vector<boundary_piece>>;

// One family of a hatch pattern's parallel lines, in drawing units: line
// k runs through origin + k offset along dir, which is one pattern unit
// long; the dashes repeat along each line from that point.
struct hatch_family {
    vec origin, dir, offset;
    std::vector<double> dashes;   // pattern units: positive dash, negative gap, 0 dot; empty: solid
};

class sink {
public:
    virtual ~sink() = default;
    // The entity whose primitives follow.
    virtual void begin(const std::string& /*type*/, bool /*in_block*/) {}
    virtual void line(vec a, vec b, const stroke& s) = 0;
    virtual void point(vec p, const stroke& s) = 0;
    virtual void curve(const conic& k, const stroke& s) = 0;
    virtual void curve(const spline& sp, const stroke& s) = 0;
    virtual void text(const text_line& t, const stroke& s) = 0;
    // A filled region.
    virtual void fill(const region& r, const stroke& s) = 0;
    // A pattern's lines, cut to the region.
    virtual void hatch(const region& r, const std::vector<hatch_family>& lines, const stroke& s) = 0;
};

// The width of a driver text run in units of its cap height: glyphs
// advance 8 font units and stand 7 high, the last ends 4 units in.
double text_width(size_t chars);

struct summary;
struct plot_options;
// Walks the drawing's entities in file order, blocks placed where they are
// inserted, and hands their primitives to `out`. With `counts` it records
// what was drawn and what was skipped, and why.
void flatten(const drawing& d, const plot_options& o, sink& out, summary* counts);

} // namespace vuv::plot
