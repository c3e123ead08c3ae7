// Thick arcs: the outline of a ring piece is traced into the span table,
// one left and right x per world row, and each row is drawn as one
// horizontal line. Within one half of the circle every row of the piece is a single
// interval, which is why two numbers per row describe it exactly.
#include "arc.h"

#include "../driver.h"
#include "../types.h"
#include "span_table.h"
#include "walk.h"

namespace vuv::lines {
namespace {

// int_sqrt's Newton iteration works on 16-bit quotients; from here on they
// no longer fit.
constexpr uint32_t sqrt_domain_end = 32767UL * 32768UL;

// Brings a direction vector into int_sqrt's domain. Only its direction
// counts, so halving both components changes nothing a host can see except
// for points tens of thousands of units away, where a unit is lost in the
// rounding of the ray's crossing point.
void reduce_direction(int32_t& x, int32_t& y, uint32_t& n) {
    while (abs32(x) > 32767 || abs32(y) > 32767) {
        x >>= 1;
        y >>= 1;
    }
    for (;;) {
        n = static_cast<uint32_t>(x * x) + static_cast<uint32_t>(y * y);
        if (n < sqrt_domain_end) return;
        x >>= 1;
        y >>= 1;
    }
}

// x of the circle of radius rad at row y (both relative to the centre).
int16_t circle_x(int16_t rad, int32_t y) {
    uint32_t rr = static_cast<uint32_t>(static_cast<int32_t>(rad) * rad);
    uint32_t yy = static_cast<uint32_t>(y * y);
    return static_cast<int16_t>(int_sqrt(yy > rr ? 0 : rr - yy));
}

// The ray from the centre in direction (x, y), with n = x*x + y*y: its
// length and where it meets the circles of radius r and outer.
void set_ray(arc_ray& ray, int32_t x, int32_t y, uint32_t n, int16_t r, int16_t outer, uint8_t half) {
    ray.dir_x = static_cast<int16_t>(x);
    ray.dir_y = static_cast<int16_t>(y);
    ray.length = int_sqrt(n);
    ray.inner_y = ray_point(ray.dir_y, r, ray.length);
    ray.inner_x = circle_x(r, ray.inner_y);
    ray.outer_y = ray_point(ray.dir_y, outer, ray.length);
    ray.outer_x = circle_x(outer, ray.outer_y);
    if (half == 0) {
        ray.inner_x = static_cast<int16_t>(-ray.inner_x);
        ray.outer_x = static_cast<int16_t>(-ray.outer_x);
    }
}

void trace_arc(driver& d) {
    const lines::shapes_state& s = d.shapes;
    trace_edge(d, s.ray_a.inner_x, s.ray_a.inner_y, s.ray_a.outer_x, s.ray_a.outer_y);
    trace_edge(d, s.ray_b.inner_x, s.ray_b.inner_y, s.ray_b.outer_x, s.ray_b.outer_y);
    trace_circle(d, s.arc_r, s.ray_a.inner_y, s.ray_b.inner_y);
    trace_circle(d, s.arc_outer, s.ray_a.outer_y, s.ray_b.outer_y);
}

} // namespace

uint16_t int_sqrt(uint32_t n) {
    if (n >= sqrt_domain_end) {
        // The same iteration in 32 bits, from above; the root no longer
        // needs to fit a 16-bit quotient, only the answer is capped.
        uint32_t g = 65536;
        for (int step = 0; step < 40; ++step) {
            uint32_t next = (n / g + g + 1) >> 1;
            if (next >= g) break;
            g = next;
        }
        return static_cast<uint16_t>(g > 0xFFFF ? 0xFFFF : g);
    }
    // Start near the root, so that small arguments end in a few steps.
    uint16_t g;
    if (n >= 65536) {
        g = 0x8000;
    } else {
        int16_t low = static_cast<int16_t>(static_cast<uint16_t>(n));
        g = low >= 0x4000 ? 0x80 : low >= 0x400 ? 0x20 : low >= 0x40 ? 8 : 2;
    }
    uint16_t next = g;
    for (int step = 0; step < 14; ++step) {
        next = static_cast<uint16_t>(static_cast<uint16_t>(n / g + g + 1) >> 1);
        if (next == 0 || next > 0x7FFF) next = 1;
        if (next == g) break;
        g = next;
    }
    return next;
}

int16_t ray_point(int16_t v, int16_t rad, uint16_t len) {
    uint32_t av = static_cast<uint32_t>(abs32(v));
    uint32_t ar = rad < 0 ? 0 : static_cast<uint32_t>(rad);
    uint32_t q = (2 * av * ar) / (len == 0 ? 1 : len);
    uint32_t m = (q + 1) / 2;
    if (m > 32767) m = 32767;   // only for a len shorter than |v|
    int32_t r = static_cast<int32_t>(m);
    return static_cast<int16_t>(v < 0 ? -r : r);
}

void add_span_point(driver& d, int16_t x, int16_t y) {
    span_put(d, static_cast<int32_t>(d.shapes.arc_cx) + x, static_cast<int32_t>(d.shapes.arc_cy) + y);
}

void trace_edge(driver& d, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    // Each point is the exact line's value rounded, not the rasteriser's
    // decision walk.
    segment_walk::between(x0, y0, x1, y1, follow::rounded).visit([&](uint32_t, int32_t x, int32_t y) {
        add_span_point(d, static_cast<int16_t>(x), static_cast<int16_t>(y));
    });
}

void trace_circle(driver& d, int16_t rad, int16_t ya, int16_t yb) {
    const lines::shapes_state& s = d.shapes;
    int32_t lo = min32(ya, yb), hi = max32(ya, yb);
    // Rows outside the band would be ignored; skip their square roots.
    int32_t band_lo = static_cast<int32_t>(s.span_first_row) - s.arc_cy;
    int32_t band_hi = band_lo + s.span_rows - 1;
    lo = max32(lo, band_lo);
    hi = min32(hi, band_hi);
    for (int32_t y = lo; y <= hi; ++y) {
        int16_t x = circle_x(rad, y);
        if (s.arc_half == 0) x = static_cast<int16_t>(-x);
        add_span_point(d, x, static_cast<int16_t>(y));
    }
}

void drv_arc(driver& d, int16_t cx, int16_t cy, int16_t ax, int16_t ay, int16_t bx, int16_t by,
             int16_t r, int16_t w) {
    lines::shapes_state& s = d.shapes;
    const frame::place& st = d.state.place;
    w = static_cast<int16_t>(w | 1);
    if (r <= 0) return;
    int16_t outer = s16(r + w - 1);
    if (outer <= 0) return;
    // Box test in 32 bits, so that a centre near the end of the range is not
    // wrapped to the other side. The box is the outer radius's, also when a
    // negative width leaves it below the inner one: a host that asks for
    // such a ring gets nothing when that box misses the window.
    if (cx - outer > st.win_xmax || cx + outer < st.win_xmin || cy - outer > st.win_ymax ||
        cy + outer < st.win_ymin)
        return;
    // The traced points themselves reach out to the larger of the two radii.
    int32_t reach = max32(r, outer);

    // Direction vectors in 32 bits: a 16-bit difference can wrap and turn a
    // ray into the opposite half.
    int32_t ax_dir = static_cast<int32_t>(ax) - cx, ay_dir = static_cast<int32_t>(ay) - cy;
    int32_t bx_dir = static_cast<int32_t>(bx) - cx, by_dir = static_cast<int32_t>(by) - cy;
    uint8_t half;
    if (ax_dir > 0) {
        if (bx_dir < 0) return;
        half = 1;
    } else if (ax_dir < 0) {
        if (bx_dir > 0) return;
        half = 0;
    } else if (bx_dir != 0) {
        half = bx_dir > 0 ? 1 : 0;
    } else {
        half = ay_dir > by_dir ? 0 : 1;
    }

    int32_t t = span_row_range(d);
    if (t < 0) return;
    if (d.session.work_buffer_seg == 0) return;

    uint32_t na, nb;   // squared lengths
    reduce_direction(ax_dir, ay_dir, na);
    reduce_direction(bx_dir, by_dir, nb);
    s.arc_cx = cx;
    s.arc_cy = cy;
    s.arc_r = r;
    s.arc_outer = outer;
    s.arc_half = half;
    s.arc_last_row = static_cast<int16_t>(st.win_ymin + t);
    set_ray(s.ray_a, ax_dir, ay_dir, na, r, outer, half);
    set_ray(s.ray_b, bx_dir, by_dir, nb, r, outer, half);

    for_each_span_band(d, t, cy - reach, cy + reach, trace_arc);
}

} // namespace vuv::lines
