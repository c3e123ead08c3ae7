// From entities to primitives: layers and colours resolved, blocks placed,
// curves and text laid out in drawing units.
#include <algorithm>
#include <cmath>

#include "host/plot/geometry.h"
#include "host/plot/plot.h"

namespace vuv::plot {

namespace {

// The ACI palette as red, green, blue: 1..9 named, 10..249 in 24 hues of
// five shades, each shade full and half saturated, 250..255 greys.
void aci_rgb(int i, double& r, double& g, double& b) {
    // Row 0 only pads the table so that the colour number indexes it directly.
    static const double named[10][3] = {{0, 0, 0},       {255, 0, 0},     {255, 255, 0},
                                        {0, 255, 0},     {0, 255, 255},   {0, 0, 255},
                                        {255, 0, 255},   {255, 255, 255}, {128, 128, 128},
                                        {192, 192, 192}};
    if (i >= 1 && i <= 9) {
        r = named[i][0], g = named[i][1], b = named[i][2];
        return;
    }
    // Six even steps of grey, from 51 at 250 up to 51 + 5 * 40.8 = 255 at 255.
    if (i >= 250 && i <= 255) {
        r = g = b = 51 + (i - 250) * 40.8;
        return;
    }
    // With 1 to 9 and 250 to 255 already handled, what is left outside the hue table (0,
    // negatives, numbers above 255) comes out white.
    if (i < 10 || i > 249) {
        r = g = b = 255;
        return;
    }
    // The integer division is meant: the tens pick the hue, the last digit the shade. Colour 35
    // gives 25 / 10 = 2, so 30 degrees; its last digit 5 gives shade 2, pale.
    const double hue = (i - 10) / 10 * 15.0;   // degrees
    const int shade = (i % 10) / 2;
    const bool pale = (i % 10) % 2 == 1;
    static const double value[5] = {255, 165, 127, 76, 38};
    // Full-saturation colour of this hue, channels in 0..1.
    auto channel = [&](double offset) {
        // One curve serves all three channels, shifted by a third of a turn each: it rises over 0
        // to 60 degrees, stays at 1 up to 180, falls to 0 at 240 and stays there.
        double h = std::fmod(hue + offset, 360.0);
        // fmod keeps the sign of its first operand, so blue's offset of -120 can leave a negative
        // angle.
        if (h < 0) h += 360;
        if (h < 60) return h / 60;
        if (h < 180) return 1.0;
        if (h < 240) return (240 - h) / 60;
        return 0.0;
    };
    double c[3] = {channel(120), channel(0), channel(-120)};   // red peaks at hue 0
    // Pale moves a channel halfway to 1 before the shade darkens it. At hue 30 the channels are 1,
    // 0.5, 0; colour 35 makes them 1, 0.75, 0.5 and then, times 127, about 127, 95, 64.
    for (double& x : c) {
        if (pale) x = x + (1 - x) * 0.5;
        x *= value[shade];
    }
    r = c[0], g = c[1], b = c[2];
}

// The weights add up to 1, so white keeps the value 255 and grey_of() can scale by 7 / 255.
double luminance(double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; }

// What an insert or dimension hands to the entities of its block, already resolved: grey and
// dashes here never mean BYLAYER or BYBLOCK any more. The defaults stand in for a missing insert,
// so a BYBLOCK entity outside any block is drawn solid at grey 15 with the default lineweight.
struct inherited {
    std::string layer = "0";
    int grey = 15;
    bool dashed = false;
    int lineweight = -3;
};

// Lines of 0.40 mm and more show 2 pixels wide, of 0.70 mm 3, of 1.00 mm
// and more 4; the rest one pixel.
int pixels_of(int lineweight) {
    // Tested from the widest down, so the first match decides: 50 gives 2 pixels. The negative
    // code -3 falls through to one pixel.
    if (lineweight >= 100) return 4;
    if (lineweight >= 70) return 3;
    if (lineweight >= 40) return 2;
    return 1;
}

// Lives at namespace scope because layer() returns a reference to it.
const layer_info default_layer{};

// Walks the drawing once and turns entities into calls on the sink. place() settles visibility and
// attributes, draw() picks the geometry by kind, and inserts and dimensions come back to place()
// one level deeper with their own transform and attributes. The summary is optional and is tested
// for null before each use.
class flattener {
public:
    flattener(const drawing& d, const plot_options& o, sink& out, summary* counts)
        : d_(d), o_(o), out_(out), counts_(counts) {}

    // Depth 0 marks the drawing's own entities; anything deeper counts as inside a block in the
    // summary. The types the reader could only count are added at the end, since they never pass
    // through place().
    void run() {
        for (const entity& e : d_.entities) place(e, xform{}, inherited{}, 0);
        if (counts_ != nullptr) {
            for (const auto& [type, n] : d_.unread) {
                counts_->counts[{false, type, "the DXF library does not read this type"}] += n;
            }
            for (const auto& [type, n] : d_.unread_in_blocks) {
                counts_->counts[{true, type, "the DXF library does not read this type"}] += n;
            }
        }
    }

private:
    // An empty reason files the entity as drawn. Entities of a block are counted once for each
    // placement, not once for each definition.
    void count(const entity& e, int depth, const std::string& reason) {
        if (counts_ != nullptr) ++counts_->counts[{depth > 0, e.type, reason}];
    }
    // Records how the drawing of an entity departs from the file. This is separate from count():
    // an entity can have several notes but ends with one count.
    void note(const entity& e, int depth, const std::string& how) {
        if (counts_ != nullptr) counts_->note(depth > 0, e.type, how);
    }

    // Names are looked up as they stand, and the table is keyed in upper case, so the name must
    // already be in upper case. A layer the table lacks behaves as visible, colour 7 and
    // continuous.
    const layer_info& layer(const std::string& name) const {
        auto it = d_.layers.find(name);
        return it == d_.layers.end() ? default_layer : it->second;
    }

    // A linetype the table does not know is taken as dashed; only an empty name, CONTINUOUS, or a
    // table entry without dashes gives a solid line.
    bool dashed_name(const std::string& lt) const {
        if (lt.empty() || lt == "CONTINUOUS") return false;
        auto it = d_.dashed_linetypes.find(lt);
        return it == d_.dashed_linetypes.end() ? true : it->second;
    }

    // Why an entity on this layer is not drawn, or "" when it is.
    std::string hidden(const std::string& name) const {
        // Frozen is reported ahead of off, and off ahead of the layer selection, when several
        // apply. An empty selection means all layers.
        const layer_info& l = layer(name);
        if (l.frozen) return "its layer is frozen";
        if (l.off) return "its layer is off";
        if (!o_.layers.empty() && std::find(o_.layers.begin(), o_.layers.end(), name) == o_.layers.end()) {
            return "its layer is not among --layers";
        }
        return "";
    }

    // The checks come before draw(), so an insert on a hidden layer hides its whole block,
    // whatever layers the block's entities are on. In a visible insert each entity is still tested
    // against its own layer.
    void place(const entity& e, const xform& m, const inherited& from, int depth) {
        // The sink hears of each entity before anything is decided, including those that turn out
        // not to be drawn.
        out_.begin(e.type, depth > 0);
        if (counts_ != nullptr) counts_->next_entity();
        // Blocks that insert themselves many times over would place more
        // entities than any drawing holds; beyond a bound they are counted, not drawn.
        if (++placed_ > placement_limit) return count(e, depth, "more than 200000 entities placed through blocks");
        // Entities of a block on layer 0 take the layer of the insert.
        inherited own;
        // The resolved layer is what gets handed down, so layer 0 works through several levels: a
        // line on 0, in a block inserted on 0, in a block inserted on WALLS, ends up on WALLS.
        own.layer = depth > 0 && e.attr.layer == "0" ? from.layer : e.attr.layer;
        const layer_info& l = layer(own.layer);
        const std::string why = hidden(own.layer);
        if (!why.empty()) return count(e, depth, why);
        if (e.kind == entity_kind::unsupported) return count(e, depth, e.reason);

        // True colour wins over the colour number, and the 7 passed with it is ignored. Colour 0
        // takes the insert's grey. Numbers outside 0 to 256 are treated like BYLAYER, where the
        // layer's own true colour again wins over its number.
        if (e.attr.color24 >= 0) own.grey = grey_of(7, e.attr.color24);
        else if (e.attr.color == 0) own.grey = from.grey;
        else if (e.attr.color == 256 || e.attr.color < 0 || e.attr.color > 256) own.grey = grey_of(l.color, l.color24);
        else own.grey = grey_of(e.attr.color);
        if (e.attr.linetype == "BYBLOCK") own.dashed = from.dashed;
        else if (e.attr.linetype == "BYLAYER") own.dashed = dashed_name(l.linetype);
        else own.dashed = dashed_name(e.attr.linetype);
        // The default, -3, matches neither case and is kept, to become one pixel in pixels_of().
        if (e.attr.lineweight == -2) own.lineweight = from.lineweight;
        else if (e.attr.lineweight == -1) own.lineweight = l.lineweight;
        else own.lineweight = e.attr.lineweight;
        // The plot option, when set, overrides the drawing's own flag. With weights off every
        // stroke is one pixel wide.
        const bool weights = o_.lineweights.value_or(d_.lineweights_shown);
        const stroke st{own.grey, own.dashed, weights ? pixels_of(own.lineweight) : 1};

        // Entities in an object coordinate system with a downward normal
        // are drawn mirrored in x.
        const xform ocs = e.mirrored ? xform::scale(-1, 1).then(m) : m;
        if (e.tilted) note(e, depth, "in a plane at an angle to the drawing's, drawn as if in the drawing's");
        // A hatch with a fill or pattern lines never shows its linetype, so it gets no note on
        // dashes; one drawn as its bare boundary does.
        const bool filled = e.kind == entity_kind::hatch && (e.solid_fill || !e.pattern.empty());
        if (st.dashed && stroked(e.kind) && !filled) note(e, depth, "its linetype drawn in the driver's one dash pattern");
        const std::string reason = draw(e, m, ocs, st, own, depth);
        count(e, depth, reason);
    }

    // Entities drawn as lines, which a linetype breaks into dashes.
    static bool stroked(entity_kind k) {
        // Kinds not listed count as stroked, hatches among them, which is why place() tests for
        // filled hatches separately. A new kind that is not made of lines has to be added here.
        return k != entity_kind::text && k != entity_kind::mtext && k != entity_kind::insert &&
               k != entity_kind::dimension && k != entity_kind::solid && k != entity_kind::point;
    }

    // Draws one entity; returns why it was not drawn, or "".
    std::string draw(const entity& e, const xform& m, const xform& ocs, const stroke& st, const inherited& own,
                     int depth) {
        // The choice between m and ocs follows how DXF stores each kind: circles, arcs, polylines,
        // texts, solids, hatches and inserts are given in the entity's own plane and take ocs;
        // lines, points, ellipses, splines, leaders, mtexts and faces are given in drawing
        // coordinates and take m. Using ocs for the latter would mirror them twice.
        switch (e.kind) {
        case entity_kind::line:
            out_.line(m(e.points[0]), m(e.points[1]), st);
            return "";
        case entity_kind::point:
            out_.point(m(e.points[0]), st);
            return "";
        case entity_kind::circle:
        case entity_kind::arc: {
            // Written as a negated comparison so that a radius that is not a number is turned away
            // too.
            if (!(e.radius > 0)) return "it has no radius";
            // A conic is its centre plus u * cos(t) + v * sin(t), t running from t0 to t1 in
            // radians; a circle is the case of two equal axes and a full turn.
            conic k{e.centre, {e.radius, 0}, {0, e.radius}, 0, 2 * pi};
            if (e.kind == entity_kind::arc) {
                double start = e.start, end = e.end;
                // The sweep is settled in degrees, with 360 as the full turn, on copies of the
                // entity's angles; only then are they turned into radians.
                if (!ccw_sweep(start, end, 360)) return "its angles are not finite numbers";
                k.t0 = start * pi / 180;
                k.t1 = end * pi / 180;
            }
            curve(placed(k, ocs), st);
            return "";
        }
        case entity_kind::ellipse: {
            // The minor axis is not in the file but derived from the major one, a quarter turn on.
            // With a downward normal that turn goes the other way: major (4, 0) and ratio 0.5 give
            // (0, 2), mirrored (0, -2).
            const double ratio = e.mirrored ? -e.ratio : e.ratio;
            conic k{e.centre, e.major, vec{-e.major.y, e.major.x} * ratio, e.start, e.end};
            if (!(std::hypot(e.major.x, e.major.y) > 0)) return "it has no axes";
            if (!ccw_sweep(k.t0, k.t1, 2 * pi)) return "its angles are not finite numbers";
            curve(placed(k, m), st);
            return "";
        }
        case entity_kind::polyline:
        case entity_kind::leader: {
            if (e.points.empty()) return "it has no vertices";
            // A single width anywhere sends the whole polyline through wide_path(), which still
            // draws the segments without width as plain lines.
            if (e.kind == entity_kind::polyline && wide(e)) {
                wide_path(e, ocs, st);
                return "";
            }
            path(e.points, e.bulges, e.closed, e.kind == entity_kind::leader ? m : ocs, st);
            return "";
        }
        case entity_kind::spline: {
            if (e.points.size() < 2) return "it has fewer than two points";
            spline sp{e.degree, {}, e.knots, e.weights};
            // A spline of n control points supports a degree of n - 1 at most, so up to 17 points
            // the cap changes nothing and no note is made.
            if (e.degree > spline::max_degree && e.points.size() > spline::max_degree + 1) {
                note(e, depth, "spline of a degree above 16 drawn at degree 16");
            }
            if (e.through_fit_points) note(e, depth, "spline given by fit points alone drawn through them straight");
            // Mapping the control points maps the whole curve, because the transform is affine;
            // degree, knots and weights stay as they are.
            for (const vec& p : e.points) sp.points.push_back(m(p));
            if (e.closed && e.knots.empty() && sp.points.front().x != sp.points.back().x) {
                sp.points.push_back(sp.points.front());
            }
            out_.curve(sp, st);
            return "";
        }
        case entity_kind::text: return text(e, ocs, st, depth);
        case entity_kind::mtext: return mtext(e, m, st, depth);
        case entity_kind::solid: {
            // The third and fourth corners are given crosswise.
            boundary_piece corners;
            // A square stored as (0, 0), (1, 0), (0, 1), (1, 1) has to be walked as 0, 1, 3, 2; in
            // stored order its outline would cross itself like a bow tie. All four corners must be
            // present.
            corners.points = {ocs(e.points[0]), ocs(e.points[1]), ocs(e.points[3]), ocs(e.points[2])};
            out_.fill(region{{corners}}, st);
            return "";
        }
        case entity_kind::face: {
            std::vector<vec> pts = e.points;
            path(pts, {}, true, m, st);
            return "";
        }
        case entity_kind::hatch: return hatch(e, ocs, st, depth);
        case entity_kind::insert:
        case entity_kind::dimension: {
            auto it = d_.blocks.find(e.block);
            if (e.block.empty() || it == d_.blocks.end()) return "its block is missing";
            // This also ends blocks that contain themselves. An insert at depth 15 still places
            // its entities at depth 16; an insert found there is refused.
            if (depth >= 16) return "blocks nest deeper than 16 levels";
            const block& b = it->second;
            if (e.kind == entity_kind::dimension) {
                // A dimension's block already holds its geometry in drawing coordinates, so no
                // base point, scale or rotation is applied.
                for (const entity& c : b.entities) place(c, m, own, depth + 1);
                return "";
            }
            // A grid of copies is weighed whole before it is walked: each
            // cell costs its block's entities, an empty block one.
            const double cells = static_cast<double>(e.rows) * static_cast<double>(e.cols);
            const double cost = cells * static_cast<double>(std::max<size_t>(1, b.entities.size()));
            // A 500 by 500 grid of a two-entity block costs 500000 and is refused outright. A
            // single insert is let through and left to the bound in place(), as are inserts nested
            // in the block, which are weighed when their own turn comes.
            if (cells > 1 && static_cast<double>(placed_) + cost > placement_limit) {
                return "its rows and columns would place more than 200000 entities";
            }
            for (int row = 0; row < e.rows; ++row) {
                for (int col = 0; col < e.cols; ++col) {
                    // The order matters. The grid step comes after the scale, so spacings are not
                    // scaled, and before the rotation, so the grid turns with the insert. With
                    // base (1, 0), scale 2, a column step of 10, 90 degrees and insertion at (100,
                    // 0), the point (3, 0) goes through (2, 0), (4, 0), (14, 0) and (0, 14) to
                    // (100, 14).
                    const xform local = xform::translate(vec{} - b.base)
                                            .then(xform::scale(e.scale.x, e.scale.y))
                                            .then(xform::translate({col * e.col_spacing, row * e.row_spacing}))
                                            .then(xform::rotate(e.angle))
                                            .then(xform::translate(e.points[0]))
                                            .then(ocs);
                    // The insert's resolved attributes go down, not the ones it was given, so
                    // BYBLOCK refers to the nearest insert.
                    for (const entity& c : b.entities) place(c, local, own, depth + 1);
                }
            }
            return "";
        }
        case entity_kind::unsupported: break;
        }
        return e.reason;
    }

    // Every conic reaches the sink within one turn; one whose angles are
    // not numbers draws nothing.
    void curve(conic k, const stroke& st) {
        if (k.reduce()) out_.curve(k, st);
    }

    // Only the centre is moved as a point; the axes are directions and take the linear part alone.
    // The angles stay valid under mirroring and uneven scaling, because they are parameters along
    // u and v, not angles measured on the plot.
    static conic placed(const conic& k, const xform& m) { return {m(k.c), m.linear(k.u), m.linear(k.v), k.t0, k.t1}; }

    // A polyline: straight segments, and arcs where a vertex has a bulge
    // (the tangent of a quarter of the arc's angle, positive counter-clockwise).
    void path(const std::vector<vec>& pts, const std::vector<double>& bulges, bool closed, const xform& m,
              const stroke& st) {
        // An open path must not be empty: n - 1 below would wrap round. Callers with open paths
        // check for that first.
        if (pts.size() == 1) return out_.point(m(pts[0]), st);
        const size_t n = pts.size();
        const size_t segments = closed ? n : n - 1;
        for (size_t i = 0; i < segments; ++i) {
            const vec a = pts[i], b = pts[(i + 1) % n];
            // A bulge belongs to the segment its vertex starts, so the last one matters only for a
            // closed path. A list that is too short, or empty as for faces, means straight
            // segments.
            const double bulge = i < bulges.size() ? bulges[i] : 0.0;
            segment(a, b, bulge, m, st);
        }
    }

    static double width_at(const std::vector<double>& w, size_t i) {
        // A missing or non-finite width counts as none, and the sign is dropped.
        return i < w.size() && std::isfinite(w[i]) ? std::fabs(w[i]) : 0.0;
    }
    static bool wide(const entity& e) {
        for (size_t i = 0; i < e.points.size(); ++i) {
            if (width_at(e.start_widths, i) > 0 || width_at(e.end_widths, i) > 0) return true;
        }
        return false;
    }
    static vec unit(vec d) {
        const double l = std::hypot(d.x, d.y);
        // Coincident vertices give a zero direction instead of a division by zero; the corner pass
        // then sees no turn there and skips them.
        return l > 0 ? d * (1 / l) : vec{};
    }
    // Positive when b points counter-clockwise of a; for unit vectors it is the sine of the angle
    // between them.
    static double cross(vec a, vec b) { return a.x * b.y - a.y * b.x; }

    // A polyline with widths: each wide segment a filled band, its width
    // changing evenly from start to end, the bands of neighbouring wide
    // segments joined by a mitred corner (bevelled where the mitre would
    // reach past twice the width). Segments without width are lines.
    void wide_path(const entity& e, const xform& m, const stroke& st) {
        const std::vector<vec>& pts = e.points;
        if (pts.size() == 1) return out_.point(m(pts[0]), st);
        const size_t n = pts.size(), segments = e.closed ? n : n - 1;
        struct seg_end {
            vec in, out;        // directions at the start and the end
            double w0, w1;
        };
        std::vector<seg_end> ends;
        for (size_t i = 0; i < segments; ++i) {
            const vec a = pts[i], b = pts[(i + 1) % n];
            const double w0 = width_at(e.start_widths, i), w1 = width_at(e.end_widths, i);
            const double bulge = i < e.bulges.size() ? e.bulges[i] : 0.0;
            conic k;
            const bool arc = bulge_arc(a, b, bulge, k);
            seg_end se{unit(b - a), unit(b - a), w0, w1};
            if (arc) {
                // The tangent is the derivative of the conic, reversed for a clockwise arc so that
                // it points the way the polyline travels. A counter-clockwise quarter from (1, 0)
                // to (0, 1) starts towards (0, 1) and ends towards (-1, 0).
                const double sense = k.t1 > k.t0 ? 1 : -1;
                auto tangent = [&](double t) { return unit((k.v * std::cos(t) - k.u * std::sin(t)) * sense); };
                se.in = tangent(k.t0), se.out = tangent(k.t1);
            }
            // Stored before segments without width are skipped, so that ends[i] always belongs to
            // segment i when the corners are made.
            ends.push_back(se);
            if (w0 <= 0 && w1 <= 0) {
                segment(a, b, bulge, m, st);
                continue;
            }
            region band{{}};
            if (!arc) {
                // The normal to the left of travel. From (0, 0) to (10, 0) with widths 2 and 4 the
                // band's corners are (0, 1), (10, 2), (10, -2) and (0, -1).
                const vec l{-se.in.y, se.in.x};
                boundary_piece q;
                q.points = {m(a + l * (w0 / 2)), m(b + l * (w1 / 2)), m(b - l * (w1 / 2)), m(a - l * (w0 / 2))};
                band[0].push_back(q);
            } else if (w0 == w1) {
                // Between two arcs round the same centre.
                const double r = std::hypot(k.u.x, k.u.y);
                // The inner radius stops at 0 when half the width exceeds the arc's radius.
                for (double rr : {r + w0 / 2, std::max(0.0, r - w0 / 2)}) {
                    boundary_piece p;
                    p.t = boundary_piece::type::conic;
                    p.arc = placed({k.c, {rr, 0}, {0, rr}, k.t0, k.t1}, m);
                    if (p.arc.reduce()) band[0].push_back(p);
                }
            } else {
                const double r = std::hypot(k.u.x, k.u.y);
                // A tapering band has no circular edges, so it is approximated by points: one step
                // for each 1/128 of a turn, about 32 for a quarter, and never fewer than 8.
                const int steps = static_cast<int>(std::clamp(std::fabs(k.t1 - k.t0) / (pi / 64), 8.0, 256.0));
                boundary_piece p;
                for (int side : {1, -1}) {
                    for (int j = 0; j <= steps; ++j) {
                        // The outer side is walked forwards and the inner side back, so that the
                        // points form one ring.
                        const int at = side > 0 ? j : steps - j;
                        const double f = double(at) / steps, t = k.t0 + (k.t1 - k.t0) * f;
                        const double rr = std::max(0.0, r + side * (w0 + (w1 - w0) * f) / 2);
                        p.points.push_back(m(k.c + vec{std::cos(t), std::sin(t)} * rr));
                    }
                }
                band[0].push_back(p);
            }
            out_.fill(band, st);
        }
        // The corners between wide segments.
        for (size_t i = 0; i < segments; ++i) {
            const size_t j = i + 1;
            // Only a closed polyline has a corner between its last segment and its first.
            if (j == segments && !e.closed) break;
            const seg_end& s1 = ends[i];
            const seg_end& s2 = ends[j % segments];
            const double wa = s1.w1, wb = s2.w0;
            const double turn = cross(s1.out, s2.in);
            // Segments that run straight on, double straight back or have no length leave no
            // usable turn. Skipping them also keeps the division by turn below away from zero.
            if (wa <= 0 || wb <= 0 || std::fabs(turn) < 1e-12) continue;
            const vec b = pts[(i + 1) % n];
            // The gap opens on the outside of the turn.
            auto outside = [&](vec d) { return turn > 0 ? vec{d.y, -d.x} : vec{-d.y, d.x}; };
            const vec p1 = b + outside(s1.out) * (wa / 2), p2 = b + outside(s2.in) * (wb / 2);
            // The point where the two outer edges meet. Going along (1, 0) and then (0, 1) through
            // (0, 0) with widths of 2 gives p1 (0, -1), p2 (1, 0) and the mitre (1, -1).
            const vec mitre = p1 + s1.out * (cross(p2 - p1, s2.in) / turn);
            boundary_piece q;
            // With equal widths the mitre is kept for turns up to about 151 degrees; sharper ones
            // are cut straight from p1 to p2.
            if (std::hypot(mitre.x - b.x, mitre.y - b.y) <= std::max(wa, wb) * 2) q.points = {m(b), m(p1), m(mitre), m(p2)};
            else q.points = {m(b), m(p1), m(p2)};
            out_.fill(region{{q}}, st);
        }
    }

    void segment(vec a, vec b, double bulge, const xform& m, const stroke& st) {
        conic k;
        // k is filled in only when bulge_arc() returns true.
        if (!bulge_arc(a, b, bulge, k)) return out_.line(m(a), m(b), st);
        curve(placed(k, m), st);
    }

    // The arc from a to b of a polyline vertex's bulge, or false for a
    // straight segment.
    static bool bulge_arc(vec a, vec b, double bulge, conic& k) {
        const vec chord = b - a;
        const double len = std::hypot(chord.x, chord.y);
        // A chord without length has no direction to divide by, and a bulge this small would put
        // the centre absurdly far away.
        if (std::fabs(bulge) < 1e-9 || len == 0) return false;
        // Worked through for (0, 0) to (2, 0) with bulge 1: theta is pi, the radius 1, h
        // practically 0 and the centre (1, 0). The arc runs from pi to 2 pi and so passes below
        // the chord, through (1, -1).
        const double theta = 4 * std::atan(bulge);
        const double r = len / (2 * std::sin(std::fabs(theta) / 2));
        // h keeps a sign while r does not: the centre lies left of the chord for a positive bulge
        // below 1, crosses over above 1, and is reversed for negative bulges.
        const double h = len / (2 * std::tan(theta / 2));
        const vec mid = (a + b) * 0.5;
        const vec left{-chord.y / len, chord.x / len};
        const vec c = mid + left * h;
        const double t0 = std::atan2(a.y - c.y, a.x - c.x);
        // theta keeps the sign of the bulge, so t1 lies below t0 for a clockwise arc. wide_path()
        // reads the direction from that.
        k = conic{c, {r, 0}, {0, r}, t0, t0 + theta};
        return true;
    }

    // A polyline as boundary pieces: runs of straight segments, and an arc
    // for each vertex with a bulge.
    static void polyline_pieces(const std::vector<vec>& pts, const std::vector<double>& bulges, bool closed,
                                const xform& m, std::vector<boundary_piece>& out) {
        if (pts.empty()) return;
        const size_t n = pts.size();
        const size_t segments = closed ? n : n - 1;
        // Straight segments gather in run until an arc interrupts, so the pieces keep the order of
        // the outline. A closed A, B, C, D with a bulge at B gives the run A-B, the arc B-C and
        // the run C-D-A. A run of one point holds no segment and is dropped.
        boundary_piece run;
        run.points = {m(pts[0])};
        for (size_t i = 0; i < segments; ++i) {
            const vec a = pts[i], b = pts[(i + 1) % n];
            conic k;
            if (bulge_arc(a, b, i < bulges.size() ? bulges[i] : 0.0, k)) {
                if (run.points.size() > 1) out.push_back(run);
                boundary_piece arc;
                arc.t = boundary_piece::type::conic;
                arc.arc = placed(k, m);
                if (arc.arc.reduce()) out.push_back(arc);
                run.points = {m(b)};
            } else {
                run.points.push_back(m(b));
            }
        }
        if (run.points.size() > 1) out.push_back(run);
    }

    void text_notes(const entity& e, int depth, unsigned lost) {
        if (lost & text_folded) note(e, depth, "characters the font lacks drawn as plain letters or '?'");
        if (lost & text_unformatted) note(e, depth, "its formatting (fonts, heights, colours, underlines) not shown");
    }

    std::string text(const entity& e, const xform& m, const stroke& st, int depth) {
        unsigned lost = 0;
        const std::string bytes = driver_text(e.text, false, &lost);
        text_notes(e, depth, lost);
        if ((e.text_flags & 6) != 0) note(e, depth, "mirrored text drawn unmirrored");
        if (bytes.empty()) return "it has no text";
        if (!(e.height > 0)) return "it has no height";
        const double rad = e.angle * pi / 180;
        vec dir{std::cos(rad), std::sin(rad)}, up{-std::sin(rad), std::cos(rad)};
        const double f = width_factor(e, depth);
        // The width depends only on the number of characters, so one byte of the converted text
        // must stand for one character.
        double h = e.height, w = text_width(bytes.size()) * h * f;
        // The first point is the start of the base line unless the text
        // is justified, when the second point is what it is justified to.
        vec o = e.points[0];
        const vec between = e.align - e.points[0];
        const double room = std::hypot(between.x, between.y);
        // Without a usable second point there is no base line to fill, and the text falls through
        // to start at its first point at its own height and angle.
        if ((e.halign == 3 || e.halign == 5) && room > 0 && std::isfinite(room)) {
            // Aligned: the text fills the base line from the first point to
            // the second, its height following; fitted: at its own height,
            // its characters spaced out to fill it.
            dir = between * (1 / room), up = {-dir.y, dir.x};
            w = room;
            // The width formula above solved for the height, so that the text is exactly as wide
            // as the room. The entity's angle plays no part here, as dir was taken from the two
            // points.
            if (e.halign == 3) h = room / (text_width(bytes.size()) * f);
            out_.text({m(o), m.linear(dir * w), m.linear(up * h), bytes, e.halign == 5}, st);
            return "";
        }
        // Any justification, horizontal or vertical, moves the anchor to the second point; the
        // first is then ignored.
        if (e.halign != 0 || e.valign != 0) {
            const vec ap = e.align;
            switch (e.halign) {
            case 1: o = ap - dir * (w / 2); break;
            case 2: o = ap - dir * w; break;
            // Middle justification centres the text both ways at once, so the vertical setting is
            // left out for it below.
            case 4: o = ap - dir * (w / 2) - up * (h / 2); break;
            case 3:
            case 5: o = e.points[0]; break;
            default: o = ap; break;
            }
            if (e.halign != 4 && e.halign != 3 && e.halign != 5) {
                if (e.valign == 2) o = o - up * (h / 2);
                else if (e.valign == 3) o = o - up * h;
                else if (e.valign == 1) o = o + up * (h * 2 / 7);   // the descender's depth
            }
        }
        out_.text({m(o), m.linear(dir * w), m.linear(up * h), bytes}, st);
        return "";
    }

    // The entity's width factor; the font has none, so text whose factor
    // is above 1 stays narrower than the file says.
    double width_factor(const entity& e, int depth) {
        // A factor that is zero, negative or not a number counts as 1; the clamp keeps extreme
        // ones from collapsing or exploding the layout.
        const double f = std::isfinite(e.width_factor) && e.width_factor > 0 ? std::clamp(e.width_factor, 0.01, 100.0) : 1.0;
        if (f > 1 + 1e-9) note(e, depth, "text narrower than its width factor asks: the font has no width factor");
        return f;
    }

    // A paragraph broken into lines no wider than `width` (drawing units
    // for each character count given by `wide`), between words; a word
    // wider than the line stands alone.
    template <typename F> static std::vector<std::string> wrap(const std::string& para, double width, F wide) {
        std::vector<std::string> out;
        std::string line;
        size_t i = 0;
        while (i < para.size()) {
            size_t j = para.find(' ', i);
            if (j == std::string::npos) j = para.size();
            // The length the line would have with the next word and a space before it. With room
            // for five characters, "AA BB CC" breaks into "AA BB" (2 + 1 + 2 = 5) and "CC".
            const size_t longer = line.empty() ? j - i : line.size() + 1 + (j - i);
            // The first word of a line is never tested; otherwise a word wider than the line would
            // push out empty lines.
            if (!line.empty() && wide(longer) > width) {
                out.push_back(std::move(line));
                line.assign(para, i, j - i);
            } else {
                if (!line.empty()) line += ' ';
                line.append(para, i, j - i);
            }
            i = j + 1;
        }
        // Done even when nothing was gathered: an empty paragraph yields one empty line and so
        // keeps its height in the block.
        out.push_back(line);
        return out;
    }

    std::string mtext(const entity& e, const xform& m, const stroke& st, int depth) {
        unsigned lost = 0;
        // Non-breaking spaces stand as 0x1F until the lines are wrapped.
        constexpr char nbsp = '\x1F';
        const std::string all = driver_text(e.text, true, &lost, nbsp);
        text_notes(e, depth, lost);
        const double f = width_factor(e, depth);
        std::vector<std::string> paragraphs{""};
        for (char c : all) {
            if (c == '\n') paragraphs.emplace_back();
            else paragraphs.back() += c;
        }
        // Lines wrap at the reference width, as CAD programs wrap them.
        std::vector<std::string> lines;
        auto wide = [&](size_t n) { return text_width(n) * e.height * f; };
        for (const std::string& p : paragraphs) {
            if (e.ref_width > 0 && e.height > 0) {
                for (std::string& l : wrap(p, e.ref_width, wide)) lines.push_back(std::move(l));
            } else {
                lines.push_back(p);
            }
        }
        // Before the test for emptiness, so that a text of nothing but non-breaking spaces counts
        // as empty.
        for (std::string& l : lines) std::replace(l.begin(), l.end(), nbsp, ' ');
        bool any = false;
        for (const std::string& l : lines) any = any || l.find_first_not_of(' ') != std::string::npos;
        if (!any) return "it has no text";
        if (!(e.height > 0)) return "it has no height";
        vec dir{std::cos(e.angle), std::sin(e.angle)};
        const double dl = std::hypot(e.align.x, e.align.y);
        // The direction vector, when there is one, takes precedence over the angle.
        if (dl > 0) dir = e.align * (1 / dl);
        const vec up{-dir.y, dir.x};
        // Base lines lie 5/3 of the text height apart at factor 1: height 3 gives a pitch of 5.
        const double h = e.height, pitch = h * 5 / 3 * e.spacing;
        const double block_height = (lines.size() - 1) * pitch + h;
        const int attach = e.halign >= 1 && e.halign <= 9 ? e.halign : 1;
        // Attachment points run 1 to 9 row by row from the top left: 6 gives row 1, column 2, the
        // middle right.
        const int vrow = (attach - 1) / 3, hcol = (attach - 1) % 3;
        // The first line's base line: a cap height below the top, the
        // block centred, or the last line on the point.
        double first = -h;
        if (vrow == 1) first = block_height / 2 - h;
        if (vrow == 2) first = (lines.size() - 1) * pitch;
        for (size_t i = 0; i < lines.size(); ++i) {
            // Nothing is sent for an empty line, but i still advances, so the gap remains.
            if (lines[i].empty()) continue;
            const double w = wide(lines[i].size());
            vec o = e.points[0] + up * (first - i * pitch);
            if (hcol == 1) o = o - dir * (w / 2);
            if (hcol == 2) o = o - dir * w;
            out_.text({m(o), m.linear(dir * w), m.linear(up * h), lines[i]}, st);
        }
        return "";
    }

    std::string hatch(const entity& e, const xform& m, const stroke& st, int depth) {
        for (const auto& loop : e.loops) {
            for (const hatch_edge& ed : loop) {
                if (ed.through_fit_points) note(e, depth, "spline edge given by fit points alone drawn through them straight");
            }
        }
        if (e.loops.empty()) return "it has no boundary";
        region r;
        for (const std::vector<hatch_edge>& loop : e.loops) {
            std::vector<boundary_piece> pieces;
            for (const hatch_edge& ed : loop) edge_pieces(ed, m, pieces);
            // A loop whose edges were all dropped adds no empty boundary to the region.
            if (!pieces.empty()) r.push_back(std::move(pieces));
        }
        if (e.solid_fill) {
            if (r.empty()) return "its boundary has no edges";
            out_.fill(r, st);
            return "";
        }
        if (!r.empty() && !e.pattern.empty()) {
            std::vector<hatch_family> lines;
            for (const entity::pattern_line& l : e.pattern) {
                const double a = l.angle * pi / 180;
                // The base is a point, the direction and the step are vectors. The direction has
                // length 1 before the transform, so its length afterwards is the scale along the
                // line; the dash lengths themselves are passed unchanged.
                lines.push_back({m(l.base), m.linear({std::cos(a), std::sin(a)}), m.linear(l.offset), l.dashes});
            }
            // Pattern lines are drawn solid; a dashed linetype does not break them.
            out_.hatch(r, lines, {st.grey, false});
            return "";
        }
        note(e, depth, "pattern hatch without pattern lines drawn as its boundary");
        for (const std::vector<hatch_edge>& loop : e.loops) {
            for (const hatch_edge& ed : loop) edge(ed, m, st);
        }
        return "";
    }

    // Collects an edge as boundary pieces for filling, where edge() draws it as a line. A
    // degenerate edge is left out and the rest of the loop kept.
    static void edge_pieces(const hatch_edge& ed, const xform& m, std::vector<boundary_piece>& out) {
        boundary_piece p;
        switch (ed.t) {
        case hatch_edge::type::line:
            p.points = {m(ed.a), m(ed.b)};
            break;
        case hatch_edge::type::arc:
            if (!(ed.radius > 0)) return;
            p.t = boundary_piece::type::conic;
            p.arc = placed({ed.centre, {ed.radius, 0}, {0, ed.radius}, ed.start, ed.end}, m);
            if (!p.arc.reduce()) return;
            break;
        case hatch_edge::type::ellipse:
            p.t = boundary_piece::type::conic;
            // The ratio is not negated for a mirrored hatch, unlike in the ellipse entity: the
            // whole hatch comes through ocs, which already flips both axes.
            p.arc = placed({ed.centre, ed.major, vec{-ed.major.y, ed.major.x} * ed.ratio, ed.start, ed.end}, m);
            if (!p.arc.reduce()) return;
            break;
        case hatch_edge::type::spline:
            if (ed.points.size() < 2) return;
            p.t = boundary_piece::type::spline;
            p.curve = spline{ed.degree, {}, ed.knots, ed.weights};
            for (const vec& q : ed.points) p.curve.points.push_back(m(q));
            break;
        case hatch_edge::type::polyline:
            // A polyline edge can become several pieces, so it appends them itself and p is not
            // used.
            return polyline_pieces(ed.points, ed.bulges, ed.closed, m, out);
        }
        out.push_back(std::move(p));
    }

    void edge(const hatch_edge& ed, const xform& m, const stroke& st) {
        switch (ed.t) {
        case hatch_edge::type::line: return out_.line(m(ed.a), m(ed.b), st);
        case hatch_edge::type::arc:
            if (ed.radius > 0) {
                curve(placed({ed.centre, {ed.radius, 0}, {0, ed.radius}, ed.start, ed.end}, m), st);
            }
            return;
        case hatch_edge::type::ellipse:
            curve(placed({ed.centre, ed.major, vec{-ed.major.y, ed.major.x} * ed.ratio, ed.start, ed.end}, m), st);
            return;
        case hatch_edge::type::spline: {
            if (ed.points.size() < 2) return;
            spline sp{ed.degree, {}, ed.knots, ed.weights};
            for (const vec& p : ed.points) sp.points.push_back(m(p));
            return out_.curve(sp, st);
        }
        case hatch_edge::type::polyline:
            // path() cannot take an empty open polyline.
            if (!ed.points.empty()) path(ed.points, ed.bulges, ed.closed, m, st);
            return;
        }
    }

    // Depth alone does not bound the work: ten inserts in each of ten nested blocks would already
    // mean ten thousand million entities.
    static constexpr unsigned long placement_limit = 200000;

    // Held by reference, so the drawing, options and sink must outlive the flattener.
    const drawing& d_;
    const plot_options& o_;
    sink& out_;
    summary* counts_;
    // Counts the calls of place() at every depth, whether or not something was drawn, and is not
    // reset, so one flattener serves one run.
    unsigned long placed_ = 0;
};

} // namespace

int grey_of(int aci, int rgb) {
    double r, g, b;
    // Any true colour wins over the number, black (0) included; only a negative value means there
    // is none.
    if (rgb >= 0) {
        r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    } else {
        // The foreground colour shows at full brightness on the dark screen.
        if (aci == 7 || aci <= 0 || aci > 255) return 15;
        aci_rgb(aci, r, g, b);
    }
    // Grey values 1 to 8 all light plane 0 alone, so the levels that can
    // be told apart are 8 to 15.
    return 8 + static_cast<int>(std::lround(7 * luminance(r, g, b) / 255));
}

void flatten(const drawing& d, const plot_options& o, sink& out, summary* counts) {
    // A new flattener for each call starts the count of placed entities at zero.
    flattener(d, o, out, counts).run();
}

} // namespace vuv::plot
