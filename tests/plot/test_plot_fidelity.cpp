// What a drawing says, kept: small drawings in the conventions of several
// writers, each plotted in the unit view and compared pixel by pixel with a
// picture worked out here from its geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <tuple>
#include <set>
#include <sstream>
#include <vector>

#include "tests/plot/plot_test.h"

namespace vuv::test {
namespace {

// A pixel's expected grey from the position of its centre on the screen;
// -1 where the picture is not decided (within a fraction of a pixel of a
// curved edge, which is drawn through chords).
using picture = std::function<int(double x, double y)>;

struct xy {
    double x, y;
};

// Drawing units to the unit view's screen: x + 16, 48 - y.
xy screen(xy p) { return {p.x + 16, 48 - p.y}; }

// Whether a point lies inside the rings by the even-odd rule, a point on a
// left or top edge inside (the rings in drawing units).
bool inside(const std::vector<std::vector<xy>>& rings, double x, double y) {
    bool in = false;
    for (const auto& ring : rings) {
        for (size_t i = 0; i < ring.size(); ++i) {
            const xy a = screen(ring[i]), b = screen(ring[(i + 1) % ring.size()]);
            if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
        }
    }
    return in;
}

// Grey 15 inside the region a signed distance describes (negative inside,
// in pixels), undecided within `band` of its edge.
picture curved(std::function<double(double x, double y)> distance, double band = 0.35) {
    return [=](double x, double y) {
        const double d = distance(x, y);
        return d < -band ? 15 : d > band ? 0 : -1;
    };
}

double circle_distance(double x, double y, xy c, double r) {
    const xy s = screen(c);
    return std::hypot(x - s.x, y - s.y) - r;
}

// The corners of a regular polygon round c, the first at `turn` radians.
std::vector<xy> regular(xy c, double r, int n, double turn) {
    std::vector<xy> v;
    for (int i = 0; i < n; ++i) v.push_back({c.x + r * std::cos(turn + 2 * M_PI * i / n), c.y + r * std::sin(turn + 2 * M_PI * i / n)});
    return v;
}

std::string number(double v) {
    std::ostringstream s;
    s.precision(12);
    s << v;
    return s.str();
}

// Group code and value lines.
std::string g(int code, const std::string& value) { return std::to_string(code) + "\n" + value + "\n"; }
std::string g(int code, double value) { return g(code, number(value)); }

// A drawing of these entities, with a header as its writer puts it.
std::string drawing(const std::string& entities, const std::string& header = "") {
    std::string s;
    if (!header.empty()) s += g(0, "SECTION") + g(2, "HEADER") + header + g(0, "ENDSEC");
    return s + g(0, "SECTION") + g(2, "ENTITIES") + entities + g(0, "ENDSEC") + g(0, "EOF");
}

// How LibreCAD's writer opens a hatch: subclass markers, the pattern, solid.
std::string hatch_start(const char* pattern, bool solid, int loops) {
    return g(0, "HATCH") + g(5, "46") + g(100, "AcDbEntity") + g(8, "0") + g(100, "AcDbHatch") + g(10, 0.0) +
           g(20, 0.0) + g(30, 0.0) + g(210, 0.0) + g(220, 0.0) + g(230, 1.0) + g(2, pattern) + g(70, solid ? 1 : 0) +
           g(71, 0) + g(91, loops);
}
const std::string hatch_end = g(75, 0) + g(76, 1) + g(98, 0);

// A boundary of line edges through these corners, as LibreCAD writes one.
std::string line_loop(const std::vector<xy>& v) {
    std::string s = g(92, 0) + g(93, static_cast<int>(v.size()));
    for (size_t i = 0; i < v.size(); ++i) {
        const xy a = v[i], b = v[(i + 1) % v.size()];
        s += g(72, 1) + g(10, a.x) + g(20, a.y) + g(11, b.x) + g(21, b.y);
    }
    return s + g(97, 0);
}

// A polyline boundary, as AutoCAD writes one: bit 2 of the type, the
// bulge flag, closed, the vertices.
std::string polyline_loop(const std::vector<xy>& v) {
    std::string s = g(92, 3) + g(72, 0) + g(73, 1) + g(93, static_cast<int>(v.size()));
    for (const xy& p : v) s += g(10, p.x) + g(20, p.y);
    return s + g(97, 0);
}

// A whole circle as one arc edge (angles in degrees in the file).
std::string circle_loop(xy c, double r) {
    return g(92, 0) + g(93, 1) + g(72, 2) + g(10, c.x) + g(20, c.y) + g(40, r) + g(50, 0.0) + g(51, 360.0) +
           g(73, 1) + g(97, 0);
}

std::string solid(const char* type, xy a, xy b, xy c, xy d) {
    return g(0, type) + g(8, "0") + g(10, a.x) + g(20, a.y) + g(11, b.x) + g(21, b.y) + g(12, c.x) + g(22, c.y) +
           g(13, d.x) + g(23, d.y);
}

struct fidelity_case {
    const char* what;
    std::string dxf;
    picture expected;
};

std::vector<fidelity_case> fill_cases() {
    std::vector<fidelity_case> c;
    {
        // A junction dot of LibreCAD's schematics: seven line edges.
        const auto v = regular({20, 16}, 9.3, 7, 0.1);
        c.push_back({"seven-sided solid hatch of line edges",
                     drawing(hatch_start("SOLID", true, 1) + line_loop(v) + hatch_end),
                     [=](double x, double y) { return inside({v}, x, y) ? 15 : 0; }});
    }
    {
        // Edges in no order and either way round, as some writers leave them.
        const auto v = regular({30, 15}, 13.3, 4, 0.4);
        std::string loop = g(92, 1) + g(93, 4);
        for (const auto& [a, b] : {std::pair{0, 1}, {3, 2}, {2, 1}, {3, 0}}) {
            loop += g(72, 1) + g(10, v[a].x) + g(20, v[a].y) + g(11, v[b].x) + g(21, v[b].y);
        }
        c.push_back({"line edges out of order", drawing(hatch_start("SOLID", true, 1) + loop + g(97, 0) + hatch_end),
                     [=](double x, double y) { return inside({v}, x, y) ? 15 : 0; }});
    }
    {
        const std::vector<xy> v = {{2.3, 3.1}, {40.6, 8.2}, {30.2, 28.7}, {12.4, 20.9}, {18.7, 12.2}};
        c.push_back({"concave polyline boundary",
                     drawing(hatch_start("SOLID", true, 1) + polyline_loop(v) + hatch_end),
                     [=](double x, double y) { return inside({v}, x, y) ? 15 : 0; }});
    }
    {
        // A ring: the inner loop is a hole by the even-odd rule.
        const auto outer = regular({32, 16}, 14.2, 6, 0.3), inner = regular({32, 16}, 6.1, 5, 0.2);
        c.push_back({"two loops keep the hole",
                     drawing(hatch_start("SOLID", true, 2) + polyline_loop(outer) + polyline_loop(inner) + hatch_end),
                     [=](double x, double y) { return inside({outer, inner}, x, y) ? 15 : 0; }});
    }
    {
        // A circle with a round hole; pe19's dots are bounded by one ellipse edge.
        c.push_back({"ring of two arc edges",
                     drawing(hatch_start("SOLID", true, 2) + circle_loop({20, 16}, 13.6) + circle_loop({20, 16}, 5.3) +
                             hatch_end),
                     curved([](double x, double y) {
                         return std::max(circle_distance(x, y, {20, 16}, 13.6), -circle_distance(x, y, {20, 16}, 5.3));
                     })});
        const std::string ellipse = g(92, 0) + g(93, 1) + g(72, 3) + g(10, 40.3) + g(20, 16.2) + g(11, 0.0) +
                                    g(21, 12.5) + g(40, 0.6) + g(50, 0.0) + g(51, 360.0) + g(73, 1) + g(97, 0);
        c.push_back({"ellipse edge", drawing(hatch_start("SOLID", true, 1) + ellipse + hatch_end),
                     curved([](double x, double y) {
                         const xy s = screen({40.3, 16.2});
                         const double u = (x - s.x) / 7.5, v = (y - s.y) / 12.5;
                         return (std::hypot(u, v) - 1) * 7.5;
                     })});
    }
    {
        // A teardrop as v21 draws it: a half circle closed by two lines.
        const std::string drop = g(92, 0) + g(93, 3) + g(72, 2) + g(10, 20.0) + g(20, 10.0) + g(40, 8.0) +
                                 g(50, 180.0) + g(51, 360.0) + g(73, 1) + g(72, 1) + g(10, 28.0) + g(20, 10.0) +
                                 g(11, 20.0) + g(21, 29.5) + g(72, 1) + g(10, 20.0) + g(20, 29.5) + g(11, 12.0) +
                                 g(21, 10.0) + g(97, 0);
        c.push_back({"half circle and two lines", drawing(hatch_start("SOLID", true, 1) + drop + hatch_end),
                     curved([](double x, double y) {
                         const xy s = screen({20, 10});
                         if (y > s.y) return circle_distance(x, y, {20, 10}, 8);
                         // The row of the diameter: from its left end to its right, the right end out.
                         if (y == s.y) return x >= s.x - 8 && x < s.x + 8 ? -1.0 : 1.0;
                         // Inside the triangle (12, 10) (28, 10) (20, 29.5), exact.
                         return inside({{{12, 10}, {28, 10}, {20, 29.5}}}, x, y) ? -1.0 : 1.0;
                     })});
    }
    {
        // SOLID and TRACE: the third and fourth corners crosswise, any shape.
        const xy a{5.2, 3.3}, b{30.4, 9.1}, d{24.6, 27.8}, e{2.9, 21.5};
        c.push_back({"turned quadrilateral SOLID", drawing(solid("SOLID", a, b, e, d)),
                     [=](double x, double y) { return inside({{a, b, d, e}}, x, y) ? 15 : 0; }});
        const xy p{40.5, 2.5}, q{70.5, 5.5}, r{52.2, 30.1};
        c.push_back({"triangle TRACE partly off the screen",
                     drawing(solid("TRACE", p, q, r, r) + solid("SOLID", {-30.3, 2.2}, {10.1, 2.7}, {-30.3, 12.8}, {-2.2, 40.4})),
                     [=](double x, double y) {
                         return inside({{p, q, r}}, x, y) || inside({{{-30.3, 2.2}, {10.1, 2.7}, {-2.2, 40.4}, {-30.3, 12.8}}}, x, y)
                                    ? 15
                                    : 0;
                     }});
    }
    return c;
}

class fidelity_test : public plot_test {
protected:
    // Plots the case in the unit view of the small board and compares every pixel.
    plot::summary check(const fidelity_case& c) {
        small_board();
        const plot::summary s = plot_text(c.dxf, unit_view());
        unsigned wrong = 0;
        std::string first;
        for (unsigned y = 0; y < 64; ++y) {
            for (unsigned x = 0; x < 96; ++x) {
                const int want = c.expected(x, y);
                if (want < 0 || px(x, y) == want) continue;
                if (wrong++ == 0) first = std::to_string(x) + " " + std::to_string(y) + " is " + std::to_string(px(x, y));
            }
        }
        EXPECT_EQ(wrong, 0u) << c.what << ": first wrong pixel " << first << "\n" << art(0, 0, 96, 64);
        return s;
    }
};

TEST_F(fidelity_test, solid_fills_of_every_shape_light_the_pixels_whose_centres_lie_inside) {
    for (const fidelity_case& c : fill_cases()) {
        SCOPED_TRACE(c.what);
        const plot::summary s = check(c);
        EXPECT_TRUE(s.notes.empty()) << c.what;
        EXPECT_NE(script_.find("drv_fill_rect"), std::string::npos);
        EXPECT_EQ(script_.find("drv_line"), std::string::npos) << script_;
    }
}

} // namespace
} // namespace vuv::test

namespace vuv::test {
namespace {

// Whatever is drawn in a simpler form than the file says gets a line of its
// own, each entity counted once for each way.
TEST_F(plot_test, every_approximation_is_named_in_the_summary_per_entity) {
    const std::string dxf = drawing(
        hatch_start("ANSI31", false, 1) + polyline_loop({{0, 0}, {10, 0}, {10, 6}}) + hatch_end +
        hatch_start("ANSI31", false, 1) + polyline_loop({{20, 0}, {30, 0}, {30, 6}}) + hatch_end +
        g(0, "LINE") + g(8, "0") + g(6, "HIDDEN") + g(10, 0.0) + g(20, 20.0) + g(11, 30.0) + g(21, 20.0) +
        g(0, "SPLINE") + g(8, "0") + g(70, 8) + g(71, 3) + g(74, 3) + g(11, 0.0) + g(21, 25.0) + g(11, 5.0) +
        g(21, 30.0) + g(11, 10.0) + g(21, 25.0) +
        g(0, "CIRCLE") + g(8, "0") + g(10, 40.0) + g(20, 10.0) + g(40, 3.0) + g(210, 1.0) + g(220, 0.0) + g(230, 0.0) +
        g(0, "TEXT") + g(8, "0") + g(10, 40.0) + g(20, 20.0) + g(40, 3.5) + g(1, "MIRROR") + g(71, 2) +
        g(0, "MTEXT") + g(8, "0") + g(10, 40.0) + g(20, 30.0) + g(40, 3.5) + g(71, 1) +
        g(1, "{\\H2x;\\fArial|b1;big} \xD0\x96") +
        solid("SOLID", {50, 0}, {60, 0}, {50, 0.2}, {60, 0.2}));
    small_board();
    const plot::summary s = plot_text(dxf, unit_view());
    std::ostringstream out;
    s.print(out, "approximations.dxf");
    for (const char* line : {
             "  note HATCH 2: pattern hatch without pattern lines drawn as its boundary\n",
             "  note LINE 1: its linetype drawn in the driver's one dash pattern\n",
             "  note SPLINE 1: spline given by fit points alone drawn through them straight\n",
             "  note CIRCLE 1: in a plane at an angle to the drawing's, drawn as if in the drawing's\n",
             "  note TEXT 1: mirrored text drawn unmirrored\n",
             "  note MTEXT 1: characters the font lacks drawn as plain letters or '?'\n",
             "  note MTEXT 1: its formatting (fonts, heights, colours, underlines) not shown\n",
             "  note SOLID 1: filled region too thin to cover a pixel centre drawn as its outline\n",
         }) {
        EXPECT_NE(out.str().find(line), std::string::npos) << line << out.str();
    }
}

} // namespace
} // namespace vuv::test

namespace vuv::test {
namespace {

// MTEXT's angle is in degrees whoever wrote the file (dxflib reads it so only
// for its own files), and a direction vector says the same where given. A
// turned line attached at its bottom left lies where TEXT at that angle lies.
TEST_F(plot_test, turned_mtext_from_every_writer_stands_where_turned_text_does) {
    const std::string text = g(0, "TEXT") + g(8, "0") + g(10, 40.0) + g(20, 4.0) + g(40, 14.0) + g(1, "AB") + g(50, 90.0);
    small_board();
    plot_text(drawing(text), unit_view());
    const std::vector<uint8_t> want = board().picture();
    ASSERT_NE(script_.find("drv_sized_text \"AB\" 45 29 -2"), std::string::npos) << script_;

    const std::string mtext = g(0, "MTEXT") + g(5, "2F") + g(100, "AcDbEntity") + g(8, "0") + g(100, "AcDbMText") +
                              g(10, 40.0) + g(20, 4.0) + g(30, 0.0) + g(40, 14.0) + g(41, 100.0) + g(71, 7) + g(72, 1) +
                              g(1, "AB") + g(7, "STANDARD");
    const struct {
        const char* writer;
        std::string dxf;
    } cases[] = {
        {"LibreCAD, angle in degrees", g(999, "dxfrw 0.5.10") + drawing(mtext + g(50, 90.0) + g(73, 1) + g(44, 1.0),
                                                                        g(9, "$ACADVER") + g(1, "AC1021"))},
        {"AutoCAD, a direction vector", drawing(mtext + g(11, 0.0) + g(21, 1.0) + g(31, 0.0), g(9, "$ACADVER") + g(1, "AC1018"))},
        {"dxflib itself", g(999, "dxflib 2.0.1.3") + drawing(mtext + g(50, 90.0), g(9, "$ACADVER") + g(1, "AC1015"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.writer);
        small_board();
        plot_text(c.dxf, unit_view());
        EXPECT_EQ(board().picture(), want) << art(0, 0, 96, 64) << script_;
    }
}

} // namespace
} // namespace vuv::test

namespace vuv::test {
namespace {

// Polyline widths, which dxflib does not pass on: a light polyline's constant
// width and its vertices' own, an old-style polyline's default widths.
TEST_F(fidelity_test, wide_polylines_are_filled_bands_joined_at_their_corners) {
    const std::string l_shape = g(0, "LWPOLYLINE") + g(5, "30") + g(100, "AcDbEntity") + g(8, "0") +
                                g(100, "AcDbPolyline") + g(90, 3) + g(70, 0) + g(43, 4.4) + g(10, 4.3) + g(20, 4.3) +
                                g(10, 40.3) + g(20, 4.3) + g(10, 40.3) + g(20, 28.3);
    const std::string arrow = g(0, "LWPOLYLINE") + g(8, "0") + g(90, 2) + g(70, 0) + g(10, 50.0) + g(20, 10.0) +
                              g(40, 4.2) + g(41, 0.0) + g(10, 70.0) + g(20, 10.0);
    const std::string arc = g(0, "POLYLINE") + g(8, "0") + g(66, 1) + g(10, 0.0) + g(20, 0.0) + g(70, 0) + g(40, 2.6) +
                            g(41, 2.6) + g(0, "VERTEX") + g(8, "0") + g(10, 10.0) + g(20, 20.0) + g(42, 1.0) +
                            g(0, "VERTEX") + g(8, "0") + g(10, 30.0) + g(20, 20.0) + g(0, "SEQEND") + g(8, "0");
    const fidelity_case c{
        "an L of constant width, a tapering arrow, a wide half circle", drawing(l_shape + arrow + arc),
        curved([](double x, double y) {
            // The L and the arrow, exact.
            if (inside({{{4.3, 2.1}, {42.5, 2.1}, {42.5, 6.5}, {4.3, 6.5}}}, x, y) ||
                inside({{{38.1, 2.1}, {42.5, 2.1}, {42.5, 28.3}, {38.1, 28.3}}}, x, y) ||
                inside({{{50, 7.9}, {70, 10}, {50, 12.1}}}, x, y)) {
                return -1.0;
            }
            // The half circle below (20, 20), its ends cut along the row of the centre.
            const xy s = screen({20, 20});
            const double ring = std::fabs(circle_distance(x, y, {20, 20}, 10)) - 1.3;
            if (y < s.y - 0.5) return 1.0;
            if (y < s.y + 0.5) return ring < 0.35 ? 0.0 : 1.0;
            return ring;
        })};
    SCOPED_TRACE(c.what);
    const plot::summary s = check(c);
    EXPECT_TRUE(s.notes.empty());
    EXPECT_EQ(s.drawn("LWPOLYLINE"), 2u);
    EXPECT_EQ(s.drawn("POLYLINE"), 1u);
}

} // namespace
} // namespace vuv::test

namespace vuv::test {
namespace {

std::string text_entity(const std::string& text, xy at, double height, const std::string& more = "") {
    return g(0, "TEXT") + g(8, "0") + g(10, at.x) + g(20, at.y) + g(40, height) + g(1, text) + more;
}

// Text keeps within the width the drawing gives it: its width factor (its
// own or its style's), the two points of aligned and fitted text, MTEXT's
// reference width, which its lines wrap at.
TEST_F(plot_test, text_keeps_within_the_width_the_drawing_gives_it) {
    const std::string styles = g(0, "SECTION") + g(2, "TABLES") + g(0, "TABLE") + g(2, "STYLE") + g(70, 1) +
                               g(0, "STYLE") + g(2, "NARROW") + g(70, 0) + g(40, 0.0) + g(41, 0.5) + g(50, 0.0) +
                               g(71, 0) + g(42, 2.5) + g(3, "txt") + g(0, "ENDTAB") + g(0, "ENDSEC");
    const struct {
        const char* what;
        std::string entities;
        double right;                        // no pixel right of this, in drawing units
        std::vector<const char*> calls;
        const char* note;
    } cases[] = {
        // 16 high, 4 characters of 8/7 of the height less 4/7: the room is 4 heights
        // wide, half that at width factor 0.5, 32: size 1 (character cells 31 wide), not 2.
        {"entity width factor", text_entity("ABCD", {4, 4}, 16, g(41, 0.5)), 4 + 32, {"drv_sized_text \"ABCD\" 20 44 1"},
         "text drawn smaller than its height to keep within its width"},
        {"style width factor", text_entity("ABCD", {4, 4}, 16, g(7, "narrow")), 4 + 32, {"drv_sized_text \"ABCD\" 20 44 1"},
         nullptr},
        {"the entity's factor before the style's", text_entity("ABCD", {4, 4}, 16, g(7, "NARROW") + g(41, 1.0)), 4 + 64,
         {"drv_sized_text \"ABCD\" 20 44 2"}, nullptr},
        // 13 high: size 2 would make the line 2 * 28 = 56 wide in a room of 52.
        {"height between two sizes", text_entity("ABCD", {4, 4}, 13), 4 + 52, {"drv_sized_text \"ABCD\" 20 44 1"},
         "text drawn smaller than its height to keep within its width"},
        // Too narrow even for the smallest size: drawn at it, and said so.
        {"no room", text_entity("ABCD", {4, 4}, 14, g(41, 0.25)), 4 + 31, {"drv_sized_text \"ABCD\" 20 44 1"},
         "text wider than its room at the font's smallest size"},
        // Fitted between (4, 4) and (44, 4) at height 14: size 2, the second
        // character's left edge 40 - 8 to the right of the first's.
        {"fit", text_entity("AB", {4, 4}, 14, g(72, 5) + g(11, 44.0) + g(21, 4.0)), 44,
         {"drv_sized_text \"A\" 20 44 2", "drv_sized_text \"B\" 52 44 2"}, nullptr},
        // Aligned between (4, 4) and (36, 4): the height follows the width, 32 / 4 = 8: size 1.
        {"aligned", text_entity("ABCD", {4, 4}, 30, g(72, 3) + g(11, 36.0) + g(21, 4.0)), 36,
         {"drv_sized_text \"ABCD\" 20 44 1"}, nullptr},
        // Reference width 75: "AB CD" is 72 wide at height 14, so "EF" goes on the
        // next line, 5/3 of the height lower.
        {"MTEXT wraps at its reference width",
         g(0, "MTEXT") + g(8, "0") + g(10, 4.0) + g(20, 30.0) + g(40, 14.0) + g(41, 75.0) + g(71, 1) + g(1, "AB CD EF"),
         4 + 75, {"drv_sized_text \"AB CD\" 20 32 2", "drv_sized_text \"EF\" 20 55 2"}, nullptr},
        // Never at a non-breaking space.
        {"MTEXT keeps non-breaking spaces",
         g(0, "MTEXT") + g(8, "0") + g(10, 4.0) + g(20, 30.0) + g(40, 7.0) + g(41, 40.0) + g(71, 1) + g(1, "AB CD\\~EF"),
         4 + 40, {"drv_sized_text \"AB\" 20 25 1", "drv_sized_text \"CD EF\" 20 37 1"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        small_board();
        const std::string dxf = g(0, "SECTION") + g(2, "HEADER") + g(9, "$ACADVER") + g(1, "AC1009") + g(0, "ENDSEC") +
                                styles + drawing(c.entities);
        const plot::summary s = plot_text(dxf, unit_view());
        for (const char* call : c.calls) EXPECT_NE(script_.find(call), std::string::npos) << call << "\n" << script_;
        ASSERT_GT(nonzero(), 0u);
        for (const auto& [x, y] : lit()) ASSERT_LE(x, c.right + 16) << "at " << x << " " << y << "\n" << art(0, 0, 96, 64);
        if (c.note != nullptr) {
            EXPECT_EQ((s.notes.count({false, "TEXT", c.note})), 1u) << c.note;
        }
    }
}

} // namespace
} // namespace vuv::test

namespace vuv::test {
namespace {

// A pattern hatch draws the lines its own pattern defines (angle, origin,
// offset, dashes), cut to its boundary, holes kept out; not the boundary.
TEST_F(plot_test, pattern_hatches_draw_their_own_lines_cut_to_the_boundary) {
    const std::vector<xy> outer = {{4.2, 2.1}, {40.6, 2.1}, {40.6, 26.9}, {4.2, 26.9}};
    const std::vector<xy> hole = {{14.2, 10.1}, {24.6, 10.1}, {24.6, 18.9}, {14.2, 18.9}};
    const std::string pattern = g(52, 0.0) + g(41, 1.0) + g(77, 0) + g(78, 2) +
                                // Horizontal lines 4 apart through y = 0.3, dashes 6 on, 2 off from x = 0.
                                g(53, 0.0) + g(43, 0.0) + g(44, 0.3) + g(45, 0.0) + g(46, 4.0) + g(79, 2) + g(49, 6.0) +
                                g(49, -2.0) +
                                // Solid vertical lines 4 apart through x = 0.3.
                                g(53, 90.0) + g(43, 0.3) + g(44, 0.0) + g(45, -4.0) + g(46, 0.0) + g(79, 0);
    const std::string dxf = drawing(g(0, "HATCH") + g(8, "0") + g(10, 0.0) + g(20, 0.0) + g(30, 0.0) + g(210, 0.0) +
                                    g(220, 0.0) + g(230, 1.0) + g(2, "GRID") + g(70, 0) + g(71, 0) + g(91, 2) +
                                    polyline_loop(outer) + polyline_loop(hole) + g(75, 0) + g(76, 2) + pattern + g(98, 0));
    // The picture from the geometry: each line's parts inside the boundary and
    // out of the hole, dashed, rounded to pixels as the driver's lines are.
    std::set<std::pair<int, int>> want;
    auto row = [&](double y, double x0, double x1) {
        for (double d = 0; d < 48; d += 8) {
            const double a = std::max(x0, d), b = std::min(x1, d + 6);
            for (long x = std::lround(a + 16); a <= b && x <= std::lround(b + 16); ++x) want.insert({int(x), int(std::lround(48 - y))});
        }
    };
    auto column = [&](double x, double y0, double y1) {
        for (long y = std::lround(48 - y1); y <= std::lround(48 - y0); ++y) want.insert({int(std::lround(x + 16)), int(y)});
    };
    for (int k = 1; k <= 6; ++k) {
        const double y = 0.3 + 4 * k;
        if (y > 10.1 && y < 18.9) row(y, 4.2, 14.2), row(y, 24.6, 40.6);
        else row(y, 4.2, 40.6);
    }
    for (int k = 1; k <= 10; ++k) {
        const double x = 0.3 + 4 * k;
        if (x > 14.2 && x < 24.6) column(x, 2.1, 10.1), column(x, 18.9, 26.9);
        else column(x, 2.1, 26.9);
    }
    small_board();
    const plot::summary s = plot_text(dxf, unit_view());
    const auto pts = lit();
    const std::set<std::pair<int, int>> got(pts.begin(), pts.end());
    std::set<std::pair<int, int>> missing, extra;
    std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::inserter(missing, missing.end()));
    std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::inserter(extra, extra.end()));
    EXPECT_TRUE(missing.empty() && extra.empty())
        << missing.size() << " missing, first " << (missing.empty() ? -1 : missing.begin()->first) << " "
        << (missing.empty() ? -1 : missing.begin()->second) << "; " << extra.size() << " extra, first "
        << (extra.empty() ? -1 : extra.begin()->first) << " " << (extra.empty() ? -1 : extra.begin()->second) << "\n"
        << art(0, 0, 96, 64);
    EXPECT_TRUE(s.notes.empty());
}

} // namespace
} // namespace vuv::test

namespace vuv::test {
namespace {

// Lineweights, the entity's or its layer's: 0.40 mm and more 2 pixels wide,
// 0.70 mm 3, 1.00 mm and more 4; shown when the drawing's $LWDISPLAY says so
// unless the option says otherwise.
TEST_F(plot_test, lineweights_widen_lines_when_shown) {
    const std::string layers = g(0, "SECTION") + g(2, "TABLES") + g(0, "TABLE") + g(2, "LAYER") + g(70, 1) +
                               g(0, "LAYER") + g(2, "HEAVY") + g(70, 0) + g(62, 7) + g(6, "CONTINUOUS") + g(370, 70) +
                               g(0, "ENDTAB") + g(0, "ENDSEC");
    auto line = [](double y, const std::string& more) {
        return g(0, "LINE") + more + g(10, 4.0) + g(20, y) + g(11, 40.0) + g(21, y);
    };
    const std::string entities = line(28, g(8, "0") + g(370, 25)) + line(22, g(8, "0") + g(370, 50)) +
                                 line(14, g(8, "HEAVY")) + line(6, g(8, "0") + g(370, 100)) +
                                 // A dashed line keeps its width too.
                                 line(2, g(8, "0") + g(6, "DASHED") + g(370, 60));
    // The rows that have lit pixels.
    const std::vector<int> wide = {20, 26, 27, 33, 34, 35, 41, 42, 43, 44, 46, 47};
    const std::vector<int> thin = {20, 26, 34, 42, 46};
    const struct {
        const char* what;
        bool shown;
        std::optional<bool> option;
        const std::vector<int>& rows;
    } cases[] = {
        {"shown by the drawing", true, std::nullopt, wide},
        {"not shown by the drawing", false, std::nullopt, thin},
        {"--lineweights", false, true, wide},
        {"--no-lineweights", true, false, thin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        small_board();
        plot::plot_options o = unit_view();
        o.lineweights = c.option;
        const std::string header = g(0, "SECTION") + g(2, "HEADER") + g(9, "$LWDISPLAY") + g(290, c.shown ? 1 : 0) + g(0, "ENDSEC");
        plot_text(header + layers + drawing(entities), o);
        std::vector<int> rows;
        for (int y = 0; y < 64; ++y) {
            bool any = false;
            for (int x = 0; x < 96; ++x) any = any || px(x, y) != 0;
            if (any) rows.push_back(y);
        }
        EXPECT_EQ(rows, c.rows) << art(0, 0, 96, 64) << script_;
        // Each line as long as before: its ends stay where they were.
        EXPECT_EQ(px(56, 20), 15);
        EXPECT_EQ(px(57, 20), 0);
        EXPECT_EQ(px(19, 20), 0);
    }
    // Arcs too: across the row of the centre, the rings from the radius
    // outward for 2 pixels, one inside and two outside for 4.
    for (const auto& [weight, first, last] : {std::tuple{50, 10, 11}, {100, 9, 12}, {0, 10, 10}}) {
        SCOPED_TRACE(weight);
        small_board();
        plot::plot_options o = unit_view();
        o.lineweights = true;
        plot_text(drawing(g(0, "ARC") + g(8, "0") + g(370, weight) + g(10, 30.0) + g(20, 16.0) + g(40, 10.0) +
                          g(50, -60.0) + g(51, 60.0)),
                  o);
        // The centre lands on (46, 32).
        for (int x = 40; x <= 63; ++x) EXPECT_EQ(px(x, 32) != 0, x >= 46 + first && x <= 46 + last) << x << "\n" << script_;
    }
}

} // namespace
} // namespace vuv::test
