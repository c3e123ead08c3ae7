// Work records of the arcs, ovals and thick lines (valid during one call).
#pragma once
#include <cstdint>

namespace vuv::lines {

// span_table holds at most this many 4-byte rows, so that it never reaches
// byte 16384 of the work buffer, where the saved screen area lives.
constexpr uint16_t span_table_max_rows = 4096;

// One ray of an arc, from the centre through a direction point: the
// direction (reduced into int_sqrt's domain), its length, and where the ray
// meets the inner and the outer circle, relative to the centre.
struct arc_ray {
    int16_t dir_x = 0, dir_y = 0;
    uint16_t length = 1;
    int16_t inner_x = 0, inner_y = 0;
    int16_t outer_x = 0, outer_y = 0;
};

// A point of the world in 32 bits.
struct point32 {
    int32_t x = 0, y = 0;
};

struct shapes_state {
    // The part of span_table in use: entry 0 is world row span_first_row,
    // span_rows entries follow. A tall row range is worked in several bands
    // of at most span_table_max_rows rows, one after the other.
    int16_t span_first_row = 0;
    uint16_t span_rows = 0;
    // The least world x the table's words stand for (see span_put).
    int32_t span_base = -32768;

    // drv_arc: the centre, the half, the last row of the row range and the
    // two rays that bound the piece.
    int16_t arc_cx = 0, arc_cy = 0;
    int16_t arc_r = 0, arc_outer = 0;   // inner radius r and outer radius R
    uint8_t arc_half = 1;   // 1 right, 0 left
    int16_t arc_last_row = 0;
    arc_ray ray_a, ray_b;

    // drv_oval: shape (0 circle, 1 lying obround, 0xFF standing obround),
    // radius of the round ends, half-length of the straight sides, and the
    // midpoint circle's point and decision value, kept in 32 bits so that
    // no radius a host can pass overflows them.
    uint8_t oval_shape = 0;
    uint16_t oval_r = 0, oval_e = 0;
    int32_t circle_a = 0, circle_b = 0, circle_d = 0;

    // drv_thick_line: the last world row the row fill covers, the used
    // width, half of it, the perpendicular offset and the four corners: each
    // end moved by the offset and by its opposite. Corners are kept in 32
    // bits: a corner of a line near the end of the 16-bit range must not
    // wrap to the other side of the world.
    int32_t band_last_row = 0;
    uint16_t band_width = 1, band_half = 0;
    int32_t band_ox = 0, band_oy = 0;
    point32 start_plus, start_minus, end_plus, end_minus;
};

} // namespace vuv::lines
