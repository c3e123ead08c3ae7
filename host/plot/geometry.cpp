/*
 * Does the arithmetic behind the plotter's primitives: composing placements, evaluating and
 * reducing arcs, turning splines into points, measuring text. No state is kept between calls; the
 * angle reducers change their angles in place and the rest return new values. Non-finite angles
 * are refused and left untouched, while unusable spline knots or weights are replaced by defaults.
 */
#include "host/plot/geometry.h"

#include <algorithm>
#include <cmath>

namespace vuv::plot {

xform xform::then(const xform& o) const {
    xform r;
    r.a = o.a * a + o.b * c;
    r.b = o.a * b + o.b * d;
    r.c = o.c * a + o.d * c;
    r.d = o.c * b + o.d * d;
    // This translation passes through o's linear part before o's own is added, so the order of
    // composing matters.
    r.e = o.a * e + o.b * f + o.e;
    r.f = o.c * e + o.d * f + o.f;
    return r;
}

xform xform::rotate(double degrees) {
    const double r = degrees * pi / 180.0;
    const double cs = std::cos(r), sn = std::sin(r);
    return {cs, -sn, sn, cs, 0, 0};
}

// The tolerance absorbs rounding from t0 + sweep in reduce().
bool conic::full() const { return std::fabs(t1 - t0) >= 2 * pi - 1e-9; }

vec conic::at(double t) const { return c + u * std::cos(t) + v * std::sin(t); }

bool conic::reduce() {
    if (!std::isfinite(t0) || !std::isfinite(t1)) return false;
    // Taken before t0 changes: 7 to 8 keeps its sweep of 1 and becomes about 0.717 to 1.717.
    const double sweep = std::clamp(t1 - t0, -2 * pi, 2 * pi);
    t0 = std::fmod(t0, 2 * pi);
    t1 = t0 + sweep;
    return true;
}

bool ccw_sweep(double& start, double& end, double turn) {
    if (!std::isfinite(start) || !std::isfinite(end)) return false;
    start = std::fmod(start, turn);
    end = std::fmod(end, turn);
    // Equal angles become a whole turn: 0 and 360 both reduce to 0, then end becomes 360.
    if (end <= start) end += turn;
    return true;
}

std::vector<vec> spline::sample(unsigned n) const {
    std::vector<vec> out;
    const size_t count = points.size();
    if (count == 0) return out;
    if (count == 1 || n == 0) {
        out.push_back(points[0]);
        return out;
    }
    // Degree p needs p + 1 points, so two points give a straight line whatever the degree.
    const unsigned p = std::min<unsigned>(std::clamp(degree, 1u, max_degree), static_cast<unsigned>(count - 1));
    std::vector<double> u = knots;
    bool valid = u.size() == count + p + 1;
    for (size_t i = 1; valid && i < u.size(); ++i) valid = u[i] >= u[i - 1];
    if (valid) valid = u[count] > u[p];
    if (!valid) {
        // A clamped uniform vector: the curve starts and ends on the end points.
        u.assign(count + p + 1, 0.0);
        for (size_t i = 0; i < u.size(); ++i) {
            if (i <= p) u[i] = 0;
            else if (i >= count) u[i] = 1;
            else u[i] = static_cast<double>(i - p) / static_cast<double>(count - p);
        }
    }
    std::vector<double> w = weights;
    // One weight that is not positive discards them all.
    bool weighted = w.size() == count;
    for (size_t i = 0; weighted && i < count; ++i) weighted = w[i] > 0;
    if (!weighted) w.assign(count, 1.0);

    const double lo = u[p], hi = u[count];
    struct hom { double x, y, w; };
    std::vector<hom> d(p + 1);
    for (unsigned i = 0; i <= n; ++i) {
        const double t = i == n ? hi : lo + (hi - lo) * i / n;
        // The knot span holding t, u[k] <= t < u[k + 1] for k in p..count-1;
        // the last span takes the domain's end.
        const auto above = std::upper_bound(u.begin() + p + 1, u.begin() + static_cast<long>(count), t);
        // The search bounds keep k within p..count-1, so k - p + j always indexes a control point.
        const size_t k = static_cast<size_t>(above - u.begin()) - 1;
        for (unsigned j = 0; j <= p; ++j) {
            const size_t idx = k - p + j;
            d[j] = {points[idx].x * w[idx], points[idx].y * w[idx], w[idx]};
        }
        // de Boor's recursion in homogeneous coordinates.
        for (unsigned r = 1; r <= p; ++r) {
            // Downward, because d[j - 1] must still hold the previous round's value.
            for (unsigned j = p; j >= r; --j) {
                const size_t idx = k - p + j;
                const double den = u[idx + p - r + 1] - u[idx];
                // Repeated knots can make the span zero.
                const double alpha = den == 0 ? 0 : (t - u[idx]) / den;
                d[j] = {(1 - alpha) * d[j - 1].x + alpha * d[j].x, (1 - alpha) * d[j - 1].y + alpha * d[j].y,
                        (1 - alpha) * d[j - 1].w + alpha * d[j].w};
            }
        }
        const hom& h = d[p];
        out.push_back(h.w != 0 ? vec{h.x / h.w, h.y / h.w} : vec{h.x, h.y});
    }
    return out;
}

// Three characters give 20/7; zero is separate because the formula would go negative.
double text_width(size_t chars) { return chars == 0 ? 0 : (8.0 * static_cast<double>(chars) - 4.0) / 7.0; }

} // namespace vuv::plot
