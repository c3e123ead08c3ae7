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
    void fill(const vec (&q)[4], const stroke&) override {
        for (const vec& p : q) add(p);
    }
    void fill(const conic& k, const stroke& s) override { curve(k, s); }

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
        hi_x_ = std::min(w_ - 1 + margin, 16383), hi_y_ = std::min(h_ - 1 + margin, 16383);
    }

    void begin(const std::string& type, bool in_block) override {
        type_ = type;
        in_block_ = in_block;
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
        if (!finite(sc.c) || !std::isfinite(r) || r > 1e9) return;
        if (r < 0.5) return point_at(sc.c, s);
        const bool round_shape = std::fabs(ru - rv) <= 1e-6 * r && std::fabs(sc.u.x * sc.v.x + sc.u.y * sc.v.y) <= 1e-6 * r * r;
        const bool in_range = fits(sc.c, r);
        const ipt ci = in_range ? round(sc.c) : ipt{0, 0};
        const int ri = static_cast<int>(std::lround(r));
        if (round_shape && in_range && !s.dashed && ri >= 1 && sc.full()) {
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
        if (!finite(o) || !finite(run) || !std::isfinite(height)) return;
        const int size = static_cast<int>(std::lround(height / 7));
        const double angle = std::atan2(run.y, run.x);   // screen: y grows downward
        const size_t n = t.bytes.size();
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
        double along = 8.0 * size, step_x = 0, step_y = 0;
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
        c_.color(s.grey);
        const int sz = dir == 0 ? size : -size;
        for (size_t start = 0; start < n; start += 255) {
            const std::string piece = t.bytes.substr(start, 255);
            const auto px = static_cast<int>(std::lround(x + step_x * static_cast<double>(start)));
            const auto py = static_cast<int>(std::lround(y + step_y * static_cast<double>(start)));
            c_.call("drv_sized_text", {host::arg::text(piece), px, py, sz});
        }
    }

    void fill(const vec (&q)[4], const stroke& s) override {
        vec p[4];
        for (int i = 0; i < 4; ++i) p[i] = map(q[i]);
        auto len = [](vec a) { return std::hypot(a.x, a.y); };
        const vec e1 = p[1] - p[0], e2 = p[3] - p[0];
        const vec far_corner = p[0] + e1 + e2 - p[2];
        const bool rect = len(e1) >= 0.5 && len(e2) >= 0.5 && len(far_corner) <= 0.75 &&
                          std::fabs(e1.x * e2.x + e1.y * e2.y) <= 0.75 * std::max(len(e1), len(e2));
        bool in_range = true;
        for (const vec& v : p) in_range = in_range && inside(v);
        if (rect && in_range) {
            c_.color(s.grey);
            if ((std::fabs(e1.x) < 0.5 || std::fabs(e1.y) < 0.5)) {
                const ipt a = round({std::min({p[0].x, p[1].x, p[2].x, p[3].x}), std::min({p[0].y, p[1].y, p[2].y, p[3].y})});
                const ipt b = round({std::max({p[0].x, p[1].x, p[2].x, p[3].x}), std::max({p[0].y, p[1].y, p[2].y, p[3].y})});
                c_.call("drv_fill_rect", {a.x, a.y, b.x, b.y});
                return;
            }
            // A turned rectangle is a line as wide as its shorter side.
            const bool long1 = len(e1) >= len(e2);
            const vec across = long1 ? e2 : e1, along = long1 ? e1 : e2;
            const ipt a = round(p[0] + across * 0.5), b = round(p[0] + across * 0.5 + along);
            const int width = static_cast<int>(std::lround(len(across)));
            if (width >= 2) {
                c_.call("drv_thick_line", {a.x, a.y, b.x, b.y, width, 1});
                return;
            }
        }
        if (!rect) note("filled shape other than a rectangle drawn as its outline");
        for (int i = 0; i < 4; ++i) {
            const vec a = p[i], b = p[(i + 1) % 4];
            if (std::fabs(a.x - b.x) > 1e-9 || std::fabs(a.y - b.y) > 1e-9 || i == 0) segment(a, b, s);
        }
    }

    void fill(const conic& k, const stroke& s) override {
        const conic sc = to_screen(k);
        const double ru = std::hypot(sc.u.x, sc.u.y), rv = std::hypot(sc.v.x, sc.v.y);
        if (!finite(sc.c) || !std::isfinite(ru) || !std::isfinite(rv) || std::max(ru, rv) > 1e9) return;
        const bool in_range = fits(sc.c, ru);
        const ipt ci = in_range ? round(sc.c) : ipt{0, 0};
        const int ri = static_cast<int>(std::lround(ru));
        if (std::fabs(ru - rv) <= 1e-6 * ru && ri >= 1 && in_range) {
            c_.color(s.grey);
            c_.call("drv_oval", {ci.x, ci.y, ri, ri, 1});
            return;
        }
        note("filled shape other than a circle drawn as its outline");
        chords(sc, s);
    }

private:
    static constexpr int margin = 4096;

    vec map(vec p) const { return {w_ / 2.0 + (p.x - centre_.x) * k_, h_ / 2.0 - (p.y - centre_.y) * k_}; }
    vec scale(vec d) const { return {d.x * k_, -d.y * k_}; }
    conic to_screen(const conic& k) const { return {map(k.c), scale(k.u), scale(k.v), k.t0, k.t1}; }
    static ipt round(vec p) { return {static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))}; }
    bool inside(vec p) const { return p.x >= lo_x_ && p.x <= hi_x_ && p.y >= lo_y_ && p.y <= hi_y_; }
    // Whether a circle of radius r round c (rounded as the driver gets it) stays in the host's range.
    bool fits(vec c, double r) const {
        return c.x - r - 1 >= lo_x_ && c.x + r + 1 <= hi_x_ && c.y - r - 1 >= lo_y_ && c.y + r + 1 <= hi_y_;
    }

    void note(const char* how) { ++sum_.notes[{in_block_, type_, how}]; }

    void point_at(vec q, const stroke& s) {
        if (!inside(q)) return;
        const ipt i = round(q);
        c_.color(s.grey);
        c_.call("drv_line", {i.x, i.y, i.x, i.y});
    }

    // A straight piece in screen pixels, cut to the range the host keeps.
    void segment(vec a, vec b, const stroke& s) {
        if (!finite(a) || !finite(b)) return;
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
        c_.call(s.dashed ? "drv_dashed_line" : "drv_line", {i0.x, i0.y, i1.x, i1.y});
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
                    c_.color(s.grey);
                    c_.call("drv_arc", {ci.x, ci.y, pa.x, pa.y, pb.x, pb.y, ri, 1});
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
};

uint16_t output_of(const host::call_result& r, const char* name) {
    for (const auto& [k, v] : r.outputs) {
        if (k == name) return v;
    }
    return 0;
}

} // namespace

// ---- the summary -----------------------------------------------------------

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
        screen_sink screen(c, sum, w, h, k, centre);
        flatten(d, o, screen, &sum);
    } else {
        // Nothing to fit; still count what was skipped and why.
        extents_sink none;
        flatten(d, o, none, &sum);
    }
    c.call("drv_close", {});
    return sum;
}

// ---- the command -------------------------------------------------------------

namespace {

const std::string plot_usage = std::string(
    "usage: vuv plot FILE.dxf [--script OUT.vuv] [--layers A,B] [--window X1 Y1 X2 Y2]\n"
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
