// The straight walks every line and outline shares: the end a walk starts
// from, the coordinate that leads it, and the rule by which the other
// coordinate follows.
#pragma once
#include <cstdint>

#include "../types.h"
#include "lines_state.h"

namespace vuv::lines {

// Walks start from one chosen end: exchange the two end points.
template <typename T>
void swap_ends(T& x1, T& y1, T& x2, T& y2) {
    swap_values(x1, x2);
    swap_values(y1, y2);
}

// Bresenham's decision value for a walk of `major` steps that moves the
// other coordinate `minor` times: it starts at 2*minor - major, and the
// minor coordinate moves on a step exactly when it is above 0, so a tie
// stays with the start end. (A diagonal keeps it above 0 all the way.)
template <typename T>
void begin_decision(basic_line_work<T>& w, T major, T minor) {
    w.inc_straight = static_cast<T>(2 * minor);
    w.err = static_cast<T>(2 * minor - major);
    w.inc_diag = static_cast<T>(2 * minor - 2 * major);
}

// One step of the walk: true when the minor coordinate moves with it.
template <typename T>
bool minor_moves(basic_line_work<T>& w) {
    if (w.err > 0) {
        w.err = static_cast<T>(w.err + w.inc_diag);
        return true;
    }
    w.err = static_cast<T>(w.err + w.inc_straight);
    return false;
}

// Minor steps the decision walk has taken at point k: the count
// floor((2*minor*k + major - 1) / (2*major)), split through
// minor*k = q*major + r so that nothing leaves 32 unsigned bits.
inline uint32_t minor_steps(uint32_t major, uint32_t minor, uint32_t k) {
    if (k == 0) return 0;
    const uint32_t p = minor * k;
    const uint32_t q = p / major, r = p % major;
    return q + (2 * r + major - 1) / (2 * major);
}

// How the minor coordinate follows the major one.
enum class follow : uint8_t {
    decision,   // Bresenham's decision value, as the rasterised lines step
    rounded,    // the exact line's value rounded, the quotient cut toward 0
};

// A straight walk between two points in 32 bits, one point per unit of the
// leading coordinate: x when it changes more, y otherwise (a diagonal too),
// from the end where the leading coordinate is least.
struct segment_walk {
    int32_t x1, y1;   // the start end
    uint32_t major, minor;
    int32_t minor_step;   // +1 or -1
    bool flat;            // x leads
    follow rule;

    static segment_walk between(int32_t xa, int32_t ya, int32_t xb, int32_t yb, follow rule) {
        const int32_t adx = xb > xa ? xb - xa : xa - xb;
        const int32_t ady = yb > ya ? yb - ya : ya - yb;
        const bool flat = adx > ady;
        if (flat ? xa > xb : ya > yb) swap_ends(xa, ya, xb, yb);
        const int32_t step = flat ? (yb > ya ? 1 : -1) : (xb > xa ? 1 : -1);
        return {xa, ya, static_cast<uint32_t>(flat ? adx : ady), static_cast<uint32_t>(flat ? ady : adx),
                step, flat, rule};
    }

    // Point k of the walk (0 is the start end, major the other).
    void point(uint32_t k, int32_t& x, int32_t& y) const {
        int32_t m;
        if (rule == follow::decision) {
            m = static_cast<int32_t>(minor_steps(major, minor, k)) * minor_step;
        } else {
            const int32_t big = major == 0 ? 1 : static_cast<int32_t>(major);
            // Integer division cuts toward zero, as the rounding here wants.
            m = (static_cast<int32_t>(k) * (minor_step * static_cast<int32_t>(minor)) + big / 2) / big;
        }
        x = flat ? x1 + static_cast<int32_t>(k) : x1 + m;
        y = flat ? y1 + m : y1 + static_cast<int32_t>(k);
    }

    // f(k, x, y) for the points first .. end - 1; the decision walk takes
    // up the decision value it holds at `first` and steps from there.
    template <typename F>
    void visit(uint32_t first, uint32_t end, F f) const {
        if (rule == follow::rounded) {
            for (uint32_t k = first; k < end; ++k) {
                int32_t x = 0, y = 0;
                point(k, x, y);
                f(k, x, y);
            }
            return;
        }
        int32_t x = 0, y = 0;
        point(first, x, y);
        basic_line_work<int32_t> w;
        begin_decision(w, static_cast<int32_t>(major), static_cast<int32_t>(minor));
        // 2*minor*(k+1) - major - 2*major*steps: it lies between -2*major
        // and 2*minor, so the products may wrap in 32 unsigned bits and the
        // difference still comes out right.
        w.err = static_cast<int32_t>(2 * minor * (first + 1) - major - 2 * major * minor_steps(major, minor, first));
        for (uint32_t k = first; k < end; ++k) {
            f(k, x, y);
            const bool moves = minor_moves(w);
            if (flat) {
                ++x;
                if (moves) y += minor_step;
            } else {
                ++y;
                if (moves) x += minor_step;
            }
        }
    }

    // Every point, both ends included.
    template <typename F>
    void visit(F f) const {
        visit(0, major + 1, f);
    }
};

} // namespace vuv::lines
