#include "host/plot/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <set>
#include <sstream>

#include "host/plot/geometry.h"
#include "host/host_format.h"
#include "host/host_options.h"
#include "host/png.h"
#include "host/rig.h"
#include "host/script.h"

namespace vuv::plot {

namespace {

// ---- extents ------------------------------------------------------------

class extents_sink : public sink {
public:
    void line(vec a, vec b, const stroke&) override { add(a), add(b); }
    void point(vec p, const stroke&) override { add(p); }
    void curve(const conic& k, const stroke&) override {
        add(k.at(k.t0)), add(k.at(k.t1));
        // Each coordinate peaks where its derivative vanishes, twice a
        // turn: the four angles of the turn from lo that lie on the curve.
        const double lo = std::min(k.t0, k.t1), hi = std::max(k.t0, k.t1);
        for (double base : {std::atan2(k.v.x, k.u.x), std::atan2(k.v.y, k.u.y)}) {
            double first = std::fmod(base - lo, pi);
            if (first < 0) first += pi;
            for (double t : {lo + first, lo + first + pi}) {
                if (t <= hi + 1e-12) add(k.at(t));
            }
        }
    }
    void curve(const spline& sp, const stroke&) override {
        const size_t n = std::min<size_t>(32 * sp.points.size(), 16384);
        for (const vec& p : sp.sample(static_cast<unsigned>(n))) add(p);
    }
    void text(const text_line& t, const stroke&) override {
        add(t.origin), add(t.origin + t.run), add(t.origin + t.up), add(t.origin + t.run + t.up);
    }
    void hatch(const region& r, const std::vector<hatch_family>&, const stroke& s) override { fill(r, s); }
    void fill(const region& r, const stroke& s) override {
        for (const auto& loop : r) {
            for (const boundary_piece& p : loop) {
                if (p.t == boundary_piece::type::points) {
                    for (const vec& q : p.points) add(q);
                } else if (p.t == boundary_piece::type::conic) {
                    curve(p.arc, s);
                } else {
                    curve(p.curve, s);
                }
            }
        }
    }

    bool empty() const { return xmin > xmax; }
    double xmin = std::numeric_limits<double>::infinity(), ymin = xmin;
    double xmax = -xmin, ymax = -xmin;

private:
    void add(vec p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
    }
};

// ---- the calls, made and written down -------------------------------------

std::string script_word(const host::arg& a) {
    if (a.type() == host::arg::kind::word) return std::to_string(static_cast<int16_t>(a.word()));
    return host::script_literal(a.data());
}

class caller {
public:
    caller(host::session& s, std::ostream* script, summary& sum) : s_(s), script_(script), sum_(sum) {}

    host::call_result call(const char* name, const std::vector<host::arg>& args) {
        if (script_ != nullptr) {
            *script_ << name;
            for (const host::arg& a : args) *script_ << ' ' << script_word(a);
            *script_ << '\n';
        }
        ++sum_.calls;
        return s_.call(name, args);
    }

    void color(int c) {
        if (c == color_) return;
        call("drv_set_color", {c});
        color_ = c;
    }

private:
    host::session& s_;
    std::ostream* script_;
    summary& sum_;
    int color_ = -1;
};

// ---- drawing on the screen -------------------------------------------------

struct ipt {
    int x, y;
};

bool finite(vec p) { return std::isfinite(p.x) && std::isfinite(p.y); }

class screen_sink : public sink {
public:
    screen_sink(caller& c, summary& sum, int w, int h, double k, vec centre)
        : c_(c), sum_(sum), w_(w), h_(h), k_(k), centre_(centre) {
        // Everything handed to the driver stays this far around the screen:
        // 16-bit world values whose differences never wrap, and thick lines
        // short enough for the driver's square root. The driver clips to
        // the window; the host only keeps its numbers in range.
        // (drv_arc's ray points lie up to 16384 beyond the centre, so the
        // range also stops there on boards wider than any real one).
        lo_x_ = -margin, lo_y_ = -margin;
        // Wide lines reach 2 pixels further.
        hi_x_ = std::min(w_ - 1 + margin, 16381), hi_y_ = std::min(h_ - 1 + margin, 16381);
    }

    void begin(const std::string& type, bool in_block) override {
        type_ = type;
        in_block_ = in_block;
        fill_rows_ = 0;
    }

    void line(vec a, vec b, const stroke& s) override { segment(map(a), map(b), s); }

    void point(vec p, const stroke& s) override {
        const vec q = map(p);
        if (!inside(q)) return;
        const ipt i = round(q);
        c_.color(s.grey);
        c_.call("drv_line", {i.x, i.y, i.x, i.y});
    }

    void curve(const conic& k, const stroke& s) override {
        const conic sc = to_screen(k);
        const double ru = std::hypot(sc.u.x, sc.u.y), rv = std::hypot(sc.v.x, sc.v.y);
        const double r = std::max(ru, rv);
        // Numbers beyond what a double holds drew nothing a screen could show.
        if (!finite(sc.c) || !std::isfinite(r)) return note(beyond_doubles);
        if (r > 1e9) return note("curve too large for the screen's numbers not drawn");
        if (r < 0.5) return point_at(sc.c, s);
        const bool round_shape = std::fabs(ru - rv) <= 1e-6 * r && std::fabs(sc.u.x * sc.v.x + sc.u.y * sc.v.y) <= 1e-6 * r * r;
        const bool in_range = fits(sc.c, r);
        const ipt ci = in_range ? round(sc.c) : ipt{0, 0};
        const int ri = static_cast<int>(std::lround(r));
        if (round_shape && in_range && !s.dashed && ri >= 1 && sc.full() && s.width == 1) {
            c_.color(s.grey);
            c_.call("drv_oval", {ci.x, ci.y, ri, ri, 0});
            return;
        }
        if (round_shape && in_range && !s.dashed && ri >= 2) return arc(sc, ci, ri, s);
        chords(sc, s);
    }

    void curve(const spline& sp, const stroke& s) override {
        double len = 0;
        for (size_t i = 1; i < sp.points.size(); ++i) {
            len += std::hypot(sp.points[i].x - sp.points[i - 1].x, sp.points[i].y - sp.points[i - 1].y) * k_;
        }
        if (!std::isfinite(len)) len = 0;
        const unsigned n = static_cast<unsigned>(std::clamp(len / (s.dashed ? 8.0 : 3.0), 8.0, 4096.0));
        const std::vector<vec> pts = sp.sample(n);
        for (size_t i = 1; i < pts.size(); ++i) segment(map(pts[i - 1]), map(pts[i]), s);
    }

    void text(const text_line& t, const stroke& s) override {
        const vec o = map(t.origin);
        const vec run = scale(t.run), up = scale(t.up);
        const double height = std::hypot(up.x, up.y);
        if (!finite(o) || !finite(run) || !std::isfinite(height)) return note(beyond_doubles);
        const size_t n = t.bytes.size();
        // The largest size whose cap stays within the height and whose
        // line stays within the run. Size 1 is the driver's character
        // cells, whose glyphs reach 7 pixels into their 8 rather than 4.
        const double run_length = std::hypot(run.x, run.y);
        int size = static_cast<int>(std::min(std::floor(std::min(height, run_length / text_width(n)) / 7 + 1e-9), 1e6));
        // Text tall enough for the smallest size but without the room for
        // it is drawn at that size all the same, and said so.
        if (size == 0 && height >= 7 - 1e-9 && run_length > 0) size = 1;
        const bool cells_too_wide = size == 1 && 8.0 * static_cast<double>(n) - 1 > run_length + 1e-9;
        const double angle = std::atan2(run.y, run.x);   // screen: y grows downward
        auto baseline = [&](const char* why) {
            note(why);
            segment(o, o + run, s);
        };
        if (size < 1) return baseline("text too small to read drawn as its base line");
        if (size > 400) return baseline("text too large for the stroke font drawn as its base line");
        const double tol = 1e-3;
        int dir;   // 0 along x, 1 stacked downward reading up the screen, 2 reading down
        if (std::fabs(angle) < tol) dir = 0;
        else if (std::fabs(angle + pi / 2) < tol) dir = 1;
        else if (std::fabs(angle - pi / 2) < tol) dir = 2;
        else return baseline("text at an angle drawn as its base line");

        // Reference point of the first character, and the step to the next
        // 255-character piece (the driver takes at most 255 at a time).
        double x = o.x, y = o.y;
        // Fitted text is spaced out to fill its run, one character at a time.
        const bool spread = t.spread && dir == 0 && n > 1;
        double along = 8.0 * size, step_x = 0, step_y = 0;
        if (spread) along = std::max(along, (std::hypot(run.x, run.y) - 4.0 * size) / static_cast<double>(n - 1));
        if (dir == 0) {
            step_x = along;
        } else {
            // Stacked text: each character 10 font units below the last, the
            // column centred where the turned text would lie. A stacked
            // column is longer than the turned line, so it reaches out
            // equally at both ends.
            step_y = 10.0 * size;
            const double column = 10.0 * size * static_cast<double>(n - 1) - 7.0 * size;   // first cap top to last base
            const double middle = o.y + run.y / 2;
            y = middle - column / 2;
            x = (dir == 1 ? o.x - height / 2 : o.x + height / 2) - 2.0 * size;
        }
        const double ex = x + step_x * static_cast<double>(n), ey = y + step_y * static_cast<double>(n);
        const double top = std::min(y, ey) - 9.0 * size, bottom = std::max(y, ey) + 2.0 * size;
        if (std::max(x, ex) < 0 || std::min(x, ex) > w_ - 1 || bottom < 0 || top > h_ - 1) return;   // off screen
        if (std::min(x, ex) - 8.0 * size < lo_x_ || std::max(x, ex) + 8.0 * size > hi_x_ || top < lo_y_ ||
            bottom > hi_y_) {
            return baseline("text reaching far off the screen drawn as its base line");
        }
        if (dir != 0) note("text turned a quarter drawn as a column of upright characters");
        else if (cells_too_wide) note("text wider than its room at the font's smallest size");
        if (size < std::lround(height / 7)) note("text drawn smaller than its height to keep within its width");
        c_.color(s.grey);
        const int sz = dir == 0 ? size : -size;
        if (spread) {
            for (size_t i = 0; i < n; ++i) {
                const auto px = static_cast<int>(std::lround(x + step_x * static_cast<double>(i)));
                c_.call("drv_sized_text", {host::arg::text(t.bytes.substr(i, 1)), px, static_cast<int>(std::lround(y)), sz});
            }
            return;
        }
        for (size_t start = 0; start < n; start += 255) {
            const std::string piece = t.bytes.substr(start, 255);
            const auto px = static_cast<int>(std::lround(x + step_x * static_cast<double>(start)));
            const auto py = static_cast<int>(std::lround(y + step_y * static_cast<double>(start)));
            c_.call("drv_sized_text", {host::arg::text(piece), px, py, sz});
        }
    }

    void fill(const region& r, const stroke& s) override {
        // A whole circle alone is the driver's filled oval.
        if (r.size() == 1 && r[0].size() == 1 && r[0][0].t == boundary_piece::type::conic && r[0][0].arc.full()) {
            const conic sc = to_screen(r[0][0].arc);
            const double ru = std::hypot(sc.u.x, sc.u.y), rv = std::hypot(sc.v.x, sc.v.y);
            const bool round_shape = std::fabs(ru - rv) <= 1e-6 * ru && std::fabs(sc.u.x * sc.v.x + sc.u.y * sc.v.y) <= 1e-6 * ru * ru;
            const int ri = static_cast<int>(std::lround(std::min(ru, 1e9)));
            if (finite(sc.c) && round_shape && ri >= 1 && fits(sc.c, ru)) {
                const ipt ci = round(sc.c);
                c_.color(s.grey);
                c_.call("drv_oval", {ci.x, ci.y, ri, ri, 1});
                return;
            }
        }
        const std::vector<std::vector<vec>> rings = rings_of(r);
        switch (fill_spans(rings, s)) {
        case fill_result::filled: return;
        case fill_result::off_screen: return;
        case fill_result::too_thin: note("filled region too thin to cover a pixel centre drawn as its outline"); break;
        case fill_result::too_complex: note("filled region with too many edges across the rows drawn as its outline"); break;
        case fill_result::over_budget: note("fills beyond a million pixel rows for one entity drawn as outlines"); break;
        }
        for (const std::vector<vec>& ring : rings) {
            for (size_t i = 0; i < ring.size(); ++i) segment(ring[i], ring[(i + 1) % ring.size()], s);
        }
    }

    void hatch(const region& r, const std::vector<hatch_family>& lines, const stroke& s) override {
        const std::vector<std::vector<vec>> rings = rings_of(r);
        // Only the part of the region on the screen matters.
        double xmin = std::numeric_limits<double>::infinity(), ymin = xmin, xmax = -xmin, ymax = -xmin;
        size_t edges = 0;
        for (const auto& ring : rings) {
            edges += ring.size();
            for (const vec& p : ring) {
                xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
                ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
            }
        }
        xmin = std::max(xmin, -1.0), ymin = std::max(ymin, -1.0);
        xmax = std::min(xmax, double(w_)), ymax = std::min(ymax, double(h_));
        if (!(xmin <= xmax && ymin <= ymax)) return;
        const vec corners[4] = {{xmin, ymin}, {xmax, ymin}, {xmin, ymax}, {xmax, ymax}};
        double budget = double(max_crossings);   // line-edge tests for all the families together
        for (const hatch_family& f : lines) {
            const vec o = map(f.origin), d = scale(f.dir), off = scale(f.offset);
            const double unit = std::hypot(d.x, d.y);
            if (!finite(o) || !(unit > 1e-9) || !std::isfinite(unit)) continue;
            const vec n{-d.y / unit, d.x / unit};
            const double spacing = off.x * n.x + off.y * n.y;   // signed distance from one line to the next
            double lo = std::numeric_limits<double>::infinity(), hi = -lo;
            for (const vec& c : corners) {
                const double dist = (c.x - o.x) * n.x + (c.y - o.y) * n.y;
                lo = std::min(lo, dist), hi = std::max(hi, dist);
            }
            const bool single = off.x == 0 && off.y == 0;   // one line, no family
            if (!single && (!std::isfinite(spacing) || std::fabs(spacing) < 1)) {
                // Lines closer than a pixel: what the screen shows is the region filled.
                if (hi >= lo) note("hatch pattern finer than a pixel drawn solid");
                fill(r, s);
                return;
            }
            double k0 = 0, k1 = 0;
            if (single && (lo > 0 || hi < 0)) continue;
            if (!single) {
                k0 = std::ceil(std::min(lo / spacing, hi / spacing)), k1 = std::floor(std::max(lo / spacing, hi / spacing));
            }
            if (!(k1 >= k0)) continue;
            budget -= (k1 - k0 + 1) * double(edges);
            if (budget < 0) {
                note("hatch pattern with too many lines across its edges drawn as its boundary");
                for (const auto& ring : rings) {
                    for (size_t i = 0; i < ring.size(); ++i) segment(ring[i], ring[(i + 1) % ring.size()], s);
                }
                return;
            }
            double period = 0;
            for (double dash : f.dashes) period += std::fabs(dash);
            const bool dashed = period * unit >= 2;
            if (!f.dashes.empty() && !dashed && period > 0) note("hatch pattern's dashes finer than two pixels drawn solid");
            for (double k = k0; k <= k1; ++k) {
                const vec b = o + off * k;
                // Where the line crosses the rings, in pattern units along it
                // (a vertex on the line counted once, as the fill counts it).
                std::vector<double> ts;
                for (const auto& ring : rings) {
                    for (size_t i = 0; i < ring.size(); ++i) {
                        const vec p = ring[i], q = ring[(i + 1) % ring.size()];
                        const double sp = (p.x - b.x) * n.x + (p.y - b.y) * n.y, sq = (q.x - b.x) * n.x + (q.y - b.y) * n.y;
                        if ((sp > 0) == (sq > 0)) continue;
                        const vec x = p + (q - p) * (sp / (sp - sq));
                        ts.push_back(((x.x - b.x) * d.x + (x.y - b.y) * d.y) / (unit * unit));
                    }
                }
                std::sort(ts.begin(), ts.end());
                // What of the line the screen can show.
                double tlo = std::numeric_limits<double>::infinity(), thi = -tlo;
                for (const vec& c : corners) {
                    const double t = ((c.x - b.x) * d.x + (c.y - b.y) * d.y) / (unit * unit);
                    tlo = std::min(tlo, t), thi = std::max(thi, t);
                }
                for (size_t i = 0; i + 1 < ts.size(); i += 2) {
                    const double t0 = std::max(ts[i], tlo), t1 = std::min(ts[i + 1], thi);
                    if (t0 < t1) dashes(b, d, t0, t1, f.dashes, period, dashed, s);
                }
            }
        }
    }

private:
    static constexpr int margin = 4096;
    // Placed far enough out, a drawing's numbers leave what a double holds.
    static constexpr const char* beyond_doubles = "placed beyond the numbers a double holds, not drawn";

    // The dashes of one pattern line between t0 and t1 (pattern units from
    // b along d): the pattern repeats from t = 0.
    void dashes(vec b, vec d, double t0, double t1, const std::vector<double>& pattern, double period, bool dashed,
                const stroke& s) {
        if (!dashed) return segment(b + d * t0, b + d * t1, s);
        double start = std::floor(t0 / period) * period;
        // No more than a screen's worth of periods: the caller keeps t0..t1 to what can be seen.
        for (int guard = 0; start < t1 && guard < 65536; ++guard, start += period) {
            double t = start;
            for (double dash : pattern) {
                const double len = std::fabs(dash);
                if (dash >= 0) {
                    const double a = std::max(t, t0), e = std::min(t + len, t1);
                    if (a <= e) segment(b + d * a, b + d * e, s);
                }
                t += len;
            }
        }
    }
    // Row crossings one filled region may cost: a screen's height of rows
    // for several thousand edges.
    static constexpr size_t max_crossings = size_t{1} << 22;
    static constexpr size_t max_fill_rows = size_t{1} << 20;

    vec map(vec p) const { return {w_ / 2.0 + (p.x - centre_.x) * k_, h_ / 2.0 - (p.y - centre_.y) * k_}; }
    vec scale(vec d) const { return {d.x * k_, -d.y * k_}; }
    conic to_screen(const conic& k) const { return {map(k.c), scale(k.u), scale(k.v), k.t0, k.t1}; }
    static ipt round(vec p) { return {static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))}; }
    bool inside(vec p) const { return p.x >= lo_x_ && p.x <= hi_x_ && p.y >= lo_y_ && p.y <= hi_y_; }
    // Whether a circle of radius r round c (rounded as the driver gets it) stays in the host's range.
    bool fits(vec c, double r) const {
        return c.x - r - 1 >= lo_x_ && c.x + r + 1 <= hi_x_ && c.y - r - 1 >= lo_y_ && c.y + r + 1 <= hi_y_;
    }

    void note(const char* how) { sum_.note(in_block_, type_, how); }

    // A boundary piece as points on the screen, curves within a quarter
    // pixel; points beyond what a double holds are left out.
    std::vector<vec> screen_points(const boundary_piece& p) const {
        std::vector<vec> out;
        auto put = [&](vec q) {
            if (finite(q)) out.push_back(q);
        };
        switch (p.t) {
        case boundary_piece::type::points:
            for (const vec& q : p.points) put(map(q));
            break;
        case boundary_piece::type::conic: {
            const conic sc = to_screen(p.arc);
            const double r = std::max(std::hypot(sc.u.x, sc.u.y), std::hypot(sc.v.x, sc.v.y));
            const double sweep = sc.t1 - sc.t0;
            if (!std::isfinite(r) || !std::isfinite(sweep)) break;
            const double step = r > 0.25 ? 2 * std::acos(1 - 0.25 / r) : pi / 2;
            const int n = static_cast<int>(std::clamp(std::ceil(std::fabs(sweep) / step), 1.0, 4096.0));
            for (int i = 0; i <= n; ++i) put(sc.at(sc.t0 + sweep * i / n));
            break;
        }
        case boundary_piece::type::spline: {
            double len = 0;
            for (size_t i = 1; i < p.curve.points.size(); ++i) {
                len += std::hypot(p.curve.points[i].x - p.curve.points[i - 1].x, p.curve.points[i].y - p.curve.points[i - 1].y) * k_;
            }
            if (!std::isfinite(len)) len = 0;
            const unsigned n = static_cast<unsigned>(std::clamp(len / 2, 8.0, 4096.0));
            for (const vec& q : p.curve.sample(n)) put(map(q));
            break;
        }
        }
        return out;
    }

    // The pieces of a loop joined into one ring. Writers give them in any
    // order and either way round: each next piece is the one with an end
    // nearest to where the ring has got to (the next in the file when as
    // near), turned to start there. A loop of very many pieces is taken
    // in the file's order.
    static std::vector<vec> chain(std::vector<std::vector<vec>>& pieces) {
        std::vector<vec> ring;
        std::vector<bool> used(pieces.size());
        const bool search = pieces.size() <= 4096;
        for (size_t n = 0, last = 0; n < pieces.size(); ++n) {
            size_t best = n;
            bool flip = false;
            if (n > 0) {
                const vec end = ring.back();
                auto d = [&](vec q) { return std::hypot(q.x - end.x, q.y - end.y); };
                double best_d = std::numeric_limits<double>::infinity();
                for (size_t k = 0; k < (search ? pieces.size() : 1); ++k) {
                    const size_t i = search ? (last + 1 + k) % pieces.size() : n;   // the next in order first
                    if (used[i]) continue;
                    for (bool back : {false, true}) {
                        const double di = d(back ? pieces[i].back() : pieces[i].front());
                        if (di < best_d) best_d = di, best = i, flip = back;
                    }
                }
            }
            used[best] = true;
            last = best;
            std::vector<vec>& pts = pieces[best];
            if (flip) std::reverse(pts.begin(), pts.end());
            ring.insert(ring.end(), pts.begin(), pts.end());
        }
        return ring;
    }

    // A region's loops as rings of screen points.
    std::vector<std::vector<vec>> rings_of(const region& r) const {
        std::vector<std::vector<vec>> rings;
        for (const auto& loop : r) {
            std::vector<std::vector<vec>> pieces;
            for (const boundary_piece& p : loop) {
                std::vector<vec> pts = screen_points(p);
                if (!pts.empty()) pieces.push_back(std::move(pts));
            }
            rings.push_back(chain(pieces));
            if (rings.back().size() < 2) rings.pop_back();
        }
        return rings;
    }

    enum class fill_result { filled, off_screen, too_thin, too_complex, over_budget };

    // Fills the pixels whose centres lie inside the rings by the even-odd
    // rule, as runs along rows through drv_fill_rect; rows with the same
    // runs as the row above widen its rectangles instead. A centre on an
    // edge belongs to the region on its left and top edges, so regions that
    // share an edge neither overlap nor leave a gap.
    fill_result fill_spans(const std::vector<std::vector<vec>>& rings, const stroke& s) {
        double ymin = std::numeric_limits<double>::infinity(), ymax = -ymin, xmin = ymin, xmax = ymax;
        for (const auto& ring : rings) {
            for (const vec& p : ring) {
                ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
                xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
            }
        }
        if (!(ymin <= ymax) || ymax < -0.5 || ymin > h_ - 0.5 || xmax < -0.5 || xmin > w_ - 0.5) {
            return fill_result::off_screen;
        }
        const int row0 = static_cast<int>(std::max(0.0, std::ceil(ymin)));
        const int row1 = static_cast<int>(std::min(h_ - 1.0, std::ceil(ymax) - 1));
        if (row1 < row0) return fill_result::too_thin;
        // One entity's fills (a wide polyline's bands) have a screen's
        // rows many times over, not without end.
        fill_rows_ += static_cast<size_t>(row1 - row0 + 1);
        if (fill_rows_ > max_fill_rows) return fill_result::over_budget;
        std::vector<std::vector<double>> cross(static_cast<size_t>(row1 - row0 + 1));
        size_t total = 0;
        for (const auto& ring : rings) {
            for (size_t i = 0; i < ring.size(); ++i) {
                const vec a = ring[i], b = ring[(i + 1) % ring.size()];
                if (a.y == b.y) continue;
                const vec lo = a.y < b.y ? a : b, hi = a.y < b.y ? b : a;
                const int y0 = static_cast<int>(std::max<double>(row0, std::ceil(lo.y)));
                const int y1 = static_cast<int>(std::min<double>(row1, std::ceil(hi.y) - 1));
                if (y1 < y0) continue;
                total += static_cast<size_t>(y1 - y0 + 1);
                if (total > max_crossings) return fill_result::too_complex;
                for (int y = y0; y <= y1; ++y) {
                    cross[static_cast<size_t>(y - row0)].push_back(lo.x + (y - lo.y) * (hi.x - lo.x) / (hi.y - lo.y));
                }
            }
        }
        using runs = std::vector<std::pair<int, int>>;
        runs open;
        int open_from = row0;
        bool any = false;
        auto flush = [&](int last_row) {
            for (const auto& [x1, x2] : open) {
                c_.color(s.grey);
                c_.call("drv_fill_rect", {x1, open_from, x2, last_row});
                any = true;
            }
        };
        for (int y = row0; y <= row1 + 1; ++y) {
            runs row;
            if (y <= row1) {
                std::vector<double>& xs = cross[static_cast<size_t>(y - row0)];
                std::sort(xs.begin(), xs.end());
                for (size_t i = 0; i + 1 < xs.size(); i += 2) {
                    const double x1 = std::max(0.0, std::ceil(xs[i])), x2 = std::min(w_ - 1.0, std::ceil(xs[i + 1]) - 1);
                    if (x1 > x2) continue;
                    if (!row.empty() && row.back().second + 1 >= x1) row.back().second = static_cast<int>(x2);
                    else row.emplace_back(static_cast<int>(x1), static_cast<int>(x2));
                }
            }
            if (y <= row1 && row == open) continue;
            flush(y - 1);
            open = std::move(row);
            open_from = y;
        }
        return any ? fill_result::filled : fill_result::too_thin;
    }

    void point_at(vec q, const stroke& s) {
        if (!inside(q)) return;
        const ipt i = round(q);
        c_.color(s.grey);
        c_.call("drv_line", {i.x, i.y, i.x, i.y});
    }

    // A straight piece in screen pixels, cut to the range the host keeps.
    void segment(vec a, vec b, const stroke& s) {
        if (!finite(a) || !finite(b)) return note(beyond_doubles);
        double t0 = 0, t1 = 1;
        const double dx = b.x - a.x, dy = b.y - a.y;
        // Liang and Barsky's clip against the host's range.
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {a.x - lo_x_, hi_x_ - a.x, a.y - lo_y_, hi_y_ - a.y};
        for (int i = 0; i < 4; ++i) {
            if (p[i] == 0) {
                if (q[i] < 0) return;
                continue;
            }
            const double r = q[i] / p[i];
            if (p[i] < 0) t0 = std::max(t0, r);
            else t1 = std::min(t1, r);
            if (t0 > t1) return;
        }
        const ipt i0 = round({a.x + t0 * dx, a.y + t0 * dy}), i1 = round({a.x + t1 * dx, a.y + t1 * dy});
        c_.color(s.grey);
        // A wide line: parallel lines side by side across its major axis,
        // offsets -1 to +2 for the widest; the driver's wide line lays the
        // three from -1 to +1 in one call.
        const bool flat = std::abs(i1.x - i0.x) >= std::abs(i1.y - i0.y);
        int k = -(s.width - 1) / 2;
        if (s.width >= 3 && !s.dashed) {
            c_.call("drv_wide_line", {i0.x, i0.y, i1.x, i1.y});
            k = 2;
        }
        for (; k <= s.width / 2; ++k) {
            const int ox = flat ? 0 : k, oy = flat ? k : 0;
            c_.call(s.dashed ? "drv_dashed_line" : "drv_line", {i0.x + ox, i0.y + oy, i1.x + ox, i1.y + oy});
        }
    }

    // A curve as short straight pieces: close enough to stay within a
    // quarter pixel of it, or, dashed, long enough to hold one dash each.
    void chords(const conic& sc, const stroke& s) {
        const double r = std::max(std::hypot(sc.u.x, sc.u.y), std::hypot(sc.v.x, sc.v.y));
        const double sweep = sc.t1 - sc.t0;
        const double step = r > 0.25 ? 2 * std::acos(1 - 0.25 / r) : pi / 2;
        double n = std::ceil(std::fabs(sweep) / step);
        if (s.dashed) n = std::ceil(std::fabs(sweep) * r / 8);
        n = std::clamp(n, 1.0, 4096.0);
        vec prev = sc.at(sc.t0);
        for (int i = 1; i <= static_cast<int>(n); ++i) {
            const vec next = sc.at(sc.t0 + sweep * i / n);
            segment(prev, next, s);
            prev = next;
        }
    }

    // A circular arc on the screen. drv_arc traces one point per pixel
    // row, so at width 1 it is a continuous stroke only where the circle
    // runs steeper than 45 degrees: within 45 degrees of the horizontal
    // through the centre. The rest of the arc is drawn as short lines from
    // the same rounded centre and radius, so that the pieces meet.
    void arc(const conic& sc, ipt ci, int ri, const stroke& s) {
        // Screen angle of the parameter: the circle turns with or against it.
        const double base = std::atan2(sc.u.y, sc.u.x);
        const double turn = sc.u.x * sc.v.y - sc.u.y * sc.v.x >= 0 ? 1 : -1;
        double a0 = base + turn * sc.t0, a1 = base + turn * sc.t1;
        if (a1 < a0) std::swap(a0, a1);
        const conic round_arc{{double(ci.x), double(ci.y)}, {double(ri), 0}, {0, double(ri)}, 0, 0};
        // Pieces between the diagonals at 45 + 90 n degrees.
        double a = a0;
        while (a < a1 - 1e-12) {
            const double next_diag = (std::floor((a - pi / 4) / (pi / 2) + 1e-12) + 1) * (pi / 2) + pi / 4;
            const double b = std::min(a1, next_diag);
            const double mid = (a + b) / 2;
            if (b - a > 1e-9) {
                if (std::fabs(std::cos(mid)) >= std::fabs(std::sin(mid))) {
                    constexpr double reach = 16384;
                    const ipt pa = round({ci.x + reach * std::cos(a), ci.y + reach * std::sin(a)});
                    const ipt pb = round({ci.x + reach * std::cos(b), ci.y + reach * std::sin(b)});
                    // A wide arc's rings lie either side of the radius, as a
                    // wide line's strokes do. drv_arc covers an odd number
                    // of rings; an even width takes one more ring outside.
                    c_.color(s.grey);
                    const int inner = ri - (s.width - 1) / 2;
                    c_.call("drv_arc", {ci.x, ci.y, pa.x, pa.y, pb.x, pb.y, inner, s.width % 2 ? s.width : s.width - 1});
                    if (s.width % 2 == 0) c_.call("drv_arc", {ci.x, ci.y, pa.x, pa.y, pb.x, pb.y, inner + s.width - 1, 1});
                } else {
                    conic piece = round_arc;
                    piece.t0 = a, piece.t1 = b;
                    chords(piece, s);
                }
            }
            a = b;
        }
    }

    caller& c_;
    summary& sum_;
    int w_, h_;
    double k_;
    vec centre_;
    double lo_x_, lo_y_, hi_x_, hi_y_;
    std::string type_;
    bool in_block_ = false;
    size_t fill_rows_ = 0;   // rows the entity in hand has filled
};

uint16_t output_of(const host::call_result& r, const char* name) {
    for (const auto& [k, v] : r.outputs) {
        if (k == name) return v;
    }
    return 0;
}

} // namespace

// ---- the summary -----------------------------------------------------------

void summary::note(bool in_block, const std::string& type, const std::string& how) {
    if (noted_.insert(how).second) ++notes[{in_block, type, how}];
}

unsigned summary::drawn(const std::string& type, bool in_block) const {
    auto it = counts.find({in_block, type, ""});
    return it == counts.end() ? 0 : it->second;
}

unsigned summary::skipped(const std::string& type, bool in_block) const {
    unsigned n = 0;
    for (const auto& [k, v] : counts) {
        if (k.in_block == in_block && k.type == type && !k.reason.empty()) n += v;
    }
    return n;
}

unsigned summary::total_drawn() const {
    unsigned n = 0;
    for (const auto& [k, v] : counts) n += !k.in_block && k.reason.empty() ? v : 0;
    return n;
}

unsigned summary::total_skipped() const {
    unsigned n = 0;
    for (const auto& [k, v] : counts) n += !k.in_block && !k.reason.empty() ? v : 0;
    return n;
}

void summary::print(std::ostream& out, const std::string& file) const {
    out << file << ": " << total_drawn() << " entities drawn, " << total_skipped() << " skipped";
    if (units_to_pixels > 0) {
        char b[96];
        std::snprintf(b, sizeof b, "; 1 unit = %.4g pixels around (%.6g, %.6g)", units_to_pixels, centre_x, centre_y);
        out << b;
    }
    out << "; " << calls << " driver calls\n";
    for (bool block : {false, true}) {
        const char* where = block ? "  in blocks: " : "  ";
        for (const auto& [k, v] : counts) {
            if (k.in_block != block) continue;
            if (k.reason.empty()) out << where << "drawn " << host::excerpt(k.type) << " " << v << "\n";
        }
        for (const auto& [k, v] : notes) {
            if (k.in_block == block) out << where << "note " << host::excerpt(k.type) << " " << v << ": " << k.reason << "\n";
        }
        for (const auto& [k, v] : counts) {
            if (k.in_block == block && !k.reason.empty()) {
                out << where << "skipped " << host::excerpt(k.type) << " " << v << ": " << k.reason << "\n";
            }
        }
    }
}

// ---- the plot ----------------------------------------------------------------

summary plot_drawing(const drawing& d, host::session& s, const plot_options& o, std::ostream* script) {
    summary sum;
    caller c(s, script, sum);
    const host::call_result opened = c.call("drv_open", {1});
    const uint16_t status = output_of(opened, "status");
    if (status != 0) throw plot_error("the driver opened no session (status " + std::to_string(status) + ")");
    const host::call_result extent = c.call("drv_get_extent", {});
    const int max_x = output_of(extent, "max_x"), max_y = output_of(extent, "max_y");
    const int w = max_x + 1, h = max_y + 1;
    c.call("drv_set_window", {0, 0, max_x, max_y});
    c.call("drv_set_offset", {0, 0});

    double xmin, ymin, xmax, ymax;
    bool any = true;
    if (o.window) {
        std::tie(xmin, ymin, xmax, ymax) = *o.window;
        if (xmin > xmax) std::swap(xmin, xmax);
        if (ymin > ymax) std::swap(ymin, ymax);
    } else {
        extents_sink ext;
        flatten(d, o, ext, nullptr);
        any = !ext.empty();
        xmin = ext.xmin, ymin = ext.ymin, xmax = ext.xmax, ymax = ext.ymax;
    }
    if (any) {
        // The view: what is drawn fills the screen less 16 pixels all round
        // (less a quarter of a screen narrower than 64 pixels), at one scale
        // for both axes, centred. Half extents: the whole one of a drawing
        // from -1e308 to 1e308 is more than a double holds.
        const double hx = xmax / 2 - xmin / 2, hy = ymax / 2 - ymin / 2;
        auto half_room = [](int n) { return (n - 2 * std::min(16, n / 4)) / 2.0; };
        double k = std::numeric_limits<double>::infinity();
        if (hx > 0) k = std::min(k, half_room(w) / hx);
        if (hy > 0) k = std::min(k, half_room(h) / hy);
        if (!std::isfinite(k) || !(k > 0)) k = 1;
        const vec centre{xmin / 2 + xmax / 2, ymin / 2 + ymax / 2};
        sum.units_to_pixels = k;
        sum.centre_x = centre.x, sum.centre_y = centre.y;
        sum.view_x1 = xmin, sum.view_y1 = ymin, sum.view_x2 = xmax, sum.view_y2 = ymax;
        screen_sink screen(c, sum, w, h, k, centre);
        flatten(d, o, screen, &sum);
    } else {
        // Nothing to fit; still count what was skipped and why.
        extents_sink none;
        flatten(d, o, none, &sum);
    }
    if (!o.keep_open) c.call("drv_close", {});
    return sum;
}

// ---- the command -------------------------------------------------------------

namespace {

const std::string plot_usage = std::string(
    "usage: vuv plot FILE.dxf [--script OUT.vuv] [--layers A,B] [--window X1 Y1 X2 Y2]\n"
    "          [--lineweights | --no-lineweights]   (default: as the drawing's $LWDISPLAY)\n"
    "          ") + host::machine_options_usage + "\n";

double parse_real(const std::string& s, const char* what) {
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v)) {
        throw std::runtime_error(std::string(what) + " wants numbers, not " + s);
    }
    return v;
}

} // namespace

int plot_command(int argc, char** argv) {
    host::machine_options mo;
    std::string file, script_path;
    plot_options o;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&] { return host::option_value(argc, argv, i); };
        if (host::parse_machine_option(argc, argv, i, mo)) continue;
        if (a == "--script") {
            script_path = value();
        } else if (a == "--lineweights" || a == "--no-lineweights") {
            o.lineweights = a == "--lineweights";
        } else if (a == "--layers") {
            std::stringstream names(value());
            std::string n;
            while (std::getline(names, n, ',')) {
                if (!n.empty()) o.layers.push_back(upper(n));
            }
            if (o.layers.empty()) throw std::runtime_error("--layers wants layer names separated by commas");
        } else if (a == "--window") {
            if (i + 4 >= argc) throw std::runtime_error("--window needs X1 Y1 X2 Y2");
            const double x1 = parse_real(argv[i + 1], "--window"), y1 = parse_real(argv[i + 2], "--window");
            const double x2 = parse_real(argv[i + 3], "--window"), y2 = parse_real(argv[i + 4], "--window");
            i += 4;
            if (x1 == x2 && y1 == y2) throw std::runtime_error("--window needs two different corners");
            o.window = std::make_tuple(x1, y1, x2, y2);
        } else if (!a.empty() && a[0] == '-') {
            throw std::runtime_error("unknown option " + a + "\n" + plot_usage);
        } else if (file.empty()) {
            file = a;
        } else {
            throw std::runtime_error("one drawing at a time");
        }
    }
    if (file.empty()) throw std::runtime_error(std::string("no drawing given\n") + plot_usage);

    drawing d;
    try {
        d = read_drawing(file);
    } catch (const plot_error& e) {
        std::cerr << file << ": " << e.what() << "\n";
        return 1;
    }

    // A --layers name that matches no layer would plot nothing of it
    // without a word: say which layers the drawing has.
    if (!o.layers.empty()) {
        std::set<std::string> have;
        for (const auto& [name, info] : d.layers) have.insert(name);
        for (const entity& e : d.entities) have.insert(upper(e.attr.layer));
        for (const auto& [name, b] : d.blocks)
            for (const entity& e : b.entities) have.insert(upper(e.attr.layer));
        for (const std::string& want : o.layers) {
            if (have.count(want) != 0) continue;
            std::string list;
            for (const std::string& n : have) list += (list.empty() ? "" : ", ") + n;
            std::cerr << file << ": --layers names no layer " << want << "; the drawing's layers are "
                      << (list.empty() ? "none" : list) << "\n";
            return 1;
        }
    }

    std::ofstream script_file;
    std::ostream* script = nullptr;
    if (!script_path.empty()) {
        script_file.open(script_path);
        if (!script_file) throw std::runtime_error("cannot write " + script_path);
        const std::string options = mo.command_line();
        if (!options.empty()) script_file << "# options: " << options << "\n";
        script_file << "# vuv plot " << file << "\n";
        script = &script_file;
    }

    host::rig rig(host::rig_options_of(mo));
    summary sum;
    try {
        sum = plot_drawing(d, rig.session(), o, script);
    } catch (const plot_error& e) {
        std::cerr << file << ": " << e.what() << "\n";
        return 1;
    }
    if (script != nullptr) {
        script_file.flush();
        if (!script_file) throw std::runtime_error("cannot write " + script_path);
    }
    if (sum.total_drawn() == 0) {
        std::cerr << file << ": nothing to plot: "
                  << (sum.total_skipped() == 0 ? "the drawing has no entities" : "every entity was skipped") << "\n";
    }
    sum.print(std::cerr, file);
    if (!mo.png_path.empty()) host::write_png(mo.png_path, rig.machine().board, mo.png);
    return 0;
}

} // namespace vuv::plot
