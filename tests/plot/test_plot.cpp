// vuv plot on small drawings: the view, each entity type checked pixel by
// pixel, layers and colours, the replayed script, bad files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <set>
#include <sstream>

#include "host/png.h"
#include "host/script.h"
#include "tests/plot/plot_test.h"

namespace vuv::test {
namespace {

namespace fs = std::filesystem;

// A file written for one test, removed afterwards.
struct temp_file {
    fs::path path;
    explicit temp_file(const std::string& bytes, const std::string& name = "drawing.dxf") {
        path = fs::temp_directory_path() / ("vuv_plot_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name);
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~temp_file() { fs::remove(path); }
};

std::string read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// ---- the view ------------------------------------------------------------

struct view_case {
    const char* file;
    bool small;
    int x1, y1, x2, y2;   // where the drawing's end points land
    unsigned pixels;      // how many pixels the drawing lights
};

TEST_F(plot_test, extents_fill_the_screen_less_16_pixels_centred_aspect_kept) {
    const view_case cases[] = {
        // 100 x 50 units: k = min(64 / 100, 32 / 50) = 0.64 on 96 x 64.
        {"line.dxf", true, 16, 48, 80, 16, 65},
        // On 1600 x 1280: k = min(1568 / 100, 1248 / 50) = 15.68; x = 800 + (x - 50) k, y = 640 - (y - 25) k.
        {"line.dxf", false, 16, 1032, 1584, 248, 1569},
        // No width: only the height sets k = 32 / 10; the line stands at the centre column.
        {"vline.dxf", true, 48, 48, 48, 16, 33},
        // A single point has no extent at all: it lands on the centre pixel.
        {"point.dxf", true, 48, 32, 48, 32, 1},
    };
    for (const view_case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.small ? " small" : " large"));
        if (c.small) small_board();
        else reset();
        plot_file(data(c.file));
        EXPECT_EQ(px(c.x1, c.y1), 15);
        EXPECT_EQ(px(c.x2, c.y2), 15);
        EXPECT_EQ(nonzero(), c.pixels);
    }
}

TEST_F(plot_test, window_zooms_to_drawing_units) {
    small_board();
    // The window 50..100 x 25..50 of the 100 x 50 line: k = min(64 / 50, 32 / 25) = 1.28
    // around (75, 37.5): (0, 0) lands off the screen at (-48, 80), (100, 50) on (80, 16).
    plot::plot_options o;
    o.window = std::make_tuple(100.0, 50.0, 50.0, 25.0);   // corners in either order
    const plot::summary s = plot_file(data("line.dxf"), o);
    EXPECT_DOUBLE_EQ(s.units_to_pixels, 1.28);
    EXPECT_EQ(px(48, 32), 15);
    EXPECT_EQ(px(80, 16), 15);
    EXPECT_EQ(px(0, 56), 15);   // where the line leaves the screen: x = 0 at y = 80 - 48 / 2
    EXPECT_NE(script_.find("drv_line -48 80 80 16"), std::string::npos) << script_;
}

TEST_F(plot_test, shapes_far_larger_than_the_screen_are_clipped_not_wrapped) {
    // Zoomed onto the rightmost point (10, 0) of the circle r 10: at k = 16 the circle
    // (r 160 pixels round (-112, 32)) still goes to drv_oval; at k = 16000 (r 160000)
    // it is short lines cut to a range the driver's 16-bit numbers hold. Either way the
    // screen shows the circle's edge through the centre pixel, and nothing else.
    for (double half : {1.0, 0.001}) {
        SCOPED_TRACE(half);
        small_board();
        plot::plot_options o;
        o.window = std::make_tuple(10 - half, -half, 10 + half, half);
        plot_file(data("circle.dxf"), o);
        const double r = 10 * 16 / half;   // k = 32 / (2 half)
        EXPECT_EQ(px(48, 32), 15);
        for (const auto& [x, y] : lit()) {
            ASSERT_NEAR(std::hypot(x - (48 - r), y - 32.0), r, 1.25) << x << " " << y << "\n" << script_;
        }
        EXPECT_EQ(nonzero(), 64u);   // one pixel on every row
        EXPECT_EQ(script_.find("drv_oval") != std::string::npos, half == 1.0) << script_;
    }
}

// ---- one drawing per entity type --------------------------------------------

struct pixel {
    int x, y, v;   // v 0: must stay dark
};

struct entity_case {
    const char* file;
    std::vector<pixel> pixels;
    std::vector<const char*> calls;   // script lines the plot must contain
};

// All in the unit view: drawing (x, y) lands on pixel (x + 16, 48 - y).
const entity_case entity_cases[] = {
    {"line.dxf", {{16, 48, 15}, {56, 28, 15}, {16, 47, 0}}, {"drv_line 16 48 116 -2"}},
    // Circle r 10 at (0, 0): the oval outline; its 45-degree point of the midpoint circle is (7, 7).
    {"circle.dxf", {{16, 38, 15}, {6, 48, 15}, {26, 48, 15}, {16, 58, 15}, {23, 41, 15}, {16, 48, 0}},
     {"drv_oval 16 48 10 10 0"}},
    // Quarter arc 0..90 degrees: drv_arc where it is steep (0 to 45), short lines above.
    {"arc.dxf", {{26, 48, 15}, {23, 41, 15}, {16, 38, 15}, {9, 41, 0}, {16, 58, 0}, {23, 55, 0}},
     {"drv_arc 16 48 "}},
    // Bulge 1 from (0, 0) to (20, 0): the half circle below, then a straight leg up to (20, 10).
    {"lwpolyline.dxf", {{16, 48, 15}, {26, 58, 15}, {36, 48, 15}, {36, 43, 15}, {36, 38, 15}, {26, 38, 0}}, {}},
    // Closed triangle (0,0) (20,0) (20,10) of VERTEX entities.
    {"polyline.dxf", {{26, 48, 15}, {36, 43, 15}, {26, 43, 15}, {30, 46, 0}},
     {"drv_line 16 48 36 48", "drv_line 36 38 16 48"}},
    // Ellipse with half axes 20 and 10 round (0, 0).
    {"ellipse.dxf", {{36, 48, 15}, {16, 38, 15}, {16, 58, 15}, {16, 48, 0}, {26, 48, 0}}, {}},
    // Quadratic spline (0,0) (10,20) (20,0): through both ends and (10, 10), not near its control point.
    {"spline.dxf", {{16, 48, 15}, {26, 38, 15}, {36, 48, 15}, {26, 28, 0}, {26, 33, 0}}, {}},
    {"point.dxf", {{21, 43, 15}, {22, 43, 0}, {21, 42, 0}}, {"drv_line 21 43 21 43"}},
    // "A" 14 high at (4, 4): size 2 at (20, 44); legs from row 44 up to 32, top bar on row 30,
    // cross bar on row 38.
    {"text.dxf", {{20, 44, 15}, {20, 32, 15}, {24, 30, 15}, {28, 44, 15}, {24, 38, 15}, {24, 34, 0}, {24, 44, 0}},
     {"drv_sized_text \"A\" 20 44 2"}},
    // Turned 90 degrees from (40, 4), 24 long (2 characters): stacked downward round the
    // middle of the turned line, row 32; the column from the A's cap (row 29 - 14) to the
    // B's base line (29 + 20), left of the start by half the height and two units.
    {"text_vertical.dxf", {{45, 29, 15}, {45, 17, 15}}, {"drv_sized_text \"AB\" 45 29 -2"}},
    // Turned 270 degrees from (40, 28): the same column round row 32, right of the start.
    {"text_vertical_down.dxf", {{59, 29, 15}, {59, 17, 15}, {56, 22, 0}}, {"drv_sized_text \"AB\" 59 29 -2"}},
    // At 30 degrees: the base line, 4 characters of 8/7 of the height less 4/7, from (4, 4) to (28.2, 18).
    {"text_angle.dxf", {{20, 44, 15}, {44, 30, 15}, {32, 37, 15}}, {"drv_line 20 44 44 30"}},
    // Two paragraphs, bottom left on (4, 4): the last base line on the point, the first 5/3 heights above.
    {"mtext.dxf", {{20, 21, 15}, {20, 9, 15}}, {"drv_sized_text \"AB\" 20 21 2", "drv_sized_text \"C\" 20 44 2"}},
    // Nested inserts with base point, rotation and scale; colour by block from the insert (red: grey 10).
    {"insert.dxf", {{26, 38, 10}, {26, 34, 10}, {24, 38, 10}, {16, 38, 10}, {26, 39, 0}, {25, 38, 0}},
     {"drv_line 26 38 26 34", "drv_line 24 38 16 38"}},
    {"dimension.dxf", {{16, 48, 15}, {26, 48, 15}, {27, 48, 0}}, {}},
    // Fills light the pixels whose centres lie inside, a centre on the left or top edge
    // included: the rectangle (0, 0) (10, 5) covers columns 16..25 and rows 43..47; the
    // turned square and the triangle are filled too.
    {"solid.dxf", {{16, 43, 15}, {25, 47, 15}, {21, 45, 15}, {26, 45, 0}, {21, 48, 0}, {46, 40, 15}, {46, 47, 15},
                   {71, 45, 15}, {71, 39, 15}, {76, 47, 0}},
     {"drv_fill_rect 16 43 25 47"}},
    // A solid hatch filled, a pattern hatch as its boundary.
    {"hatch.dxf", {{21, 45, 15}, {41, 48, 15}, {41, 42, 15}, {41, 45, 0}}, {"drv_fill_rect 16 42 25 47"}},
    // A dashed circle: pieces about one dash period long through drv_dashed_line, gaps between dashes.
    {"dashed_circle.dxf", {{26, 48, 15}, {16, 38, 15}, {24, 44, 15}, {25, 46, 0}, {20, 40, 0}}, {"drv_dashed_line 26 48 23 41"}},
    // An arc whose plane's normal points down: mirrored in x, centre (-30, 10) lands on (30, 10).
    {"mirrored_arc.dxf", {{41, 38, 15}, {46, 33, 15}, {42, 34, 15}, {51, 38, 0}}, {"drv_arc 46 38 "}},
    // Layer colours and linetypes: red grey 10, colour 5 grey 9, DASHED dashed, off and frozen not drawn.
    {"layers.dxf", {{36, 18, 10}, {36, 28, 0}, {36, 38, 0}, {16, 48, 15}, {19, 48, 15}, {20, 48, 0}, {66, 30, 9}},
     {"drv_dashed_line 16 48 56 48"}},
};

TEST_F(plot_test, each_entity_type_draws_the_pixels_worked_out_by_hand) {
    for (const entity_case& c : entity_cases) {
        SCOPED_TRACE(c.file);
        small_board();
        const plot::summary s = plot_file(data(c.file), unit_view());
        EXPECT_GE(s.total_drawn(), 1u);
        EXPECT_EQ(s.total_skipped(), std::string(c.file) == "layers.dxf" ? 2u : 0u);
        for (const pixel& p : c.pixels) {
            EXPECT_EQ(px(p.x, p.y), p.v) << "pixel " << p.x << " " << p.y << "\n" << art(0, 0, 96, 64);
        }
        for (const char* line : c.calls) EXPECT_NE(script_.find(line), std::string::npos) << line << "\n" << script_;
    }
}

TEST_F(plot_test, summary_names_what_was_skipped_and_why) {
    small_board();
    const plot::summary s = plot_file(data("layers.dxf"), unit_view());
    EXPECT_EQ(s.drawn("LINE"), 3u);
    EXPECT_EQ((s.counts.at({false, "LINE", "its layer is frozen"})), 1u);
    EXPECT_EQ((s.counts.at({false, "LINE", "its layer is off"})), 1u);
    std::ostringstream out;
    s.print(out, "layers.dxf");
    EXPECT_NE(out.str().find("layers.dxf: 3 entities drawn, 2 skipped"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("  skipped LINE 1: its layer is frozen\n"), std::string::npos) << out.str();

    small_board();
    const plot::summary d = plot_file(data("dimension.dxf"), unit_view());
    EXPECT_EQ(d.drawn("DIMENSION"), 1u);
    EXPECT_EQ(d.drawn("LINE", true), 1u);

    // A type the library does not read is named, not lost; attributes of an
    // insert are drawn as text of their own.
    small_board();
    const plot::summary u = plot_file(data("unread.dxf"));
    EXPECT_EQ((u.counts.at({false, "MLINE", "the DXF library does not read this type"})), 1u);
    EXPECT_EQ(u.drawn("LINE"), 2u);
    EXPECT_EQ(u.drawn("INSERT"), 1u);
    EXPECT_EQ(u.drawn("ATTRIB"), 1u);
    EXPECT_EQ(u.drawn("LINE", true), 1u);
    EXPECT_NE(script_.find("drv_sized_text \"K1\""), std::string::npos) << script_;

    // A block that inserts itself four times over ends: by depth, then by a bound on
    // what is placed.
    small_board();
    const plot::summary r = plot_file(data("recursive.dxf"));
    EXPECT_EQ(r.drawn("INSERT"), 1u);
    EXPECT_GT((r.counts.at({true, "INSERT", "blocks nest deeper than 16 levels"})), 0u);
    unsigned placed = 0;
    for (const auto& [k, v] : r.counts) placed += k.in_block && k.reason.find("more than") == std::string::npos ? v : 0;
    EXPECT_EQ(placed + 1, 200000u);
}

TEST_F(plot_test, layers_option_draws_only_the_layers_named) {
    small_board();
    plot::plot_options o = unit_view();
    o.layers = {"RED"};
    const plot::summary s = plot_file(data("layers.dxf"), o);
    EXPECT_EQ(px(36, 18), 10);
    EXPECT_EQ(px(66, 30), 9);
    EXPECT_EQ(px(16, 48), 0);   // the dashed line's layer was not named
    EXPECT_EQ(s.drawn("LINE"), 2u);
    EXPECT_EQ((s.counts.at({false, "LINE", "its layer is not among --layers"})), 1u);
}

// ---- arcs ------------------------------------------------------------------

// A width-1 drv_arc sets one pixel per row, which leaves gaps where the
// circle runs flat. Arcs of every radius must still come out as one
// unbroken stroke on the circle.
TEST_F(plot_test, arcs_are_continuous_strokes_at_every_radius) {
    for (int r : {3, 8, 21, 100, 333, 600}) {
        SCOPED_TRACE("radius " + std::to_string(r));
        reset();
        // Three arcs that make a whole circle, their ends in different octants.
        std::ostringstream dxf;
        dxf << "0\nSECTION\n2\nENTITIES\n";
        const double cuts[] = {10, 130, 250, 370};
        for (int i = 0; i < 3; ++i) {
            dxf << "0\nARC\n8\n0\n10\n0\n20\n0\n40\n" << r << "\n50\n" << cuts[i] << "\n51\n" << cuts[i + 1] << "\n";
        }
        dxf << "0\nENDSEC\n0\nEOF\n";
        const temp_file f(dxf.str());
        plot::plot_options o;   // k = 1 around the origin: (x, y) lands on (800 + x, 640 - y)
        o.window = std::make_tuple(-784.0, -624.0, 784.0, 624.0);
        plot_file(f.path.string(), o);
        const auto pts = lit();
        std::set<std::pair<int, int>> on(pts.begin(), pts.end());
        for (const auto& [x, y] : pts) {
            const double d = std::hypot(double(x) - 800, double(y) - 640);
            // Short lines stay within a quarter pixel of the circle; their
            // rounded ends and the rasteriser add up to one more.
            ASSERT_NEAR(d, r, 1.25) << x << " " << y;
            int neighbours = 0;
            for (int dx = -1; dx <= 1; ++dx) {
                for (int dy = -1; dy <= 1; ++dy) neighbours += (dx != 0 || dy != 0) && on.count({x + dx, y + dy});
            }
            ASSERT_GE(neighbours, 2) << "a loose end at " << x << " " << y;
        }
        // Every direction of the circle is covered.
        for (int a = 0; a < 360; ++a) {
            const double x = 800 + r * std::cos(a * M_PI / 180), y = 640 - r * std::sin(a * M_PI / 180);
            bool near = false;
            for (int dx = -1; dx <= 1 && !near; ++dx) {
                for (int dy = -1; dy <= 1 && !near; ++dy) {
                    near = on.count({int(std::lround(x)) + dx, int(std::lround(y)) + dy}) != 0;
                }
            }
            ASSERT_TRUE(near) << "gap at " << a << " degrees";
        }
        EXPECT_NE(script_.find("drv_arc"), std::string::npos);
    }
}

// ---- the script --------------------------------------------------------------

TEST_F(plot_test, replayed_script_gives_the_identical_picture) {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(std::string(VUV_SOURCE_DIR) + "/tests/plot/data")) {
        files.push_back(entry.path().string());
    }
    for (const char* corpus : {"/usr/share/librecad/library/misc/tux.dxf",
                               "/usr/share/librecad/library/sheets/A4_1_text.dxf",
                               "/usr/share/librecad/library/elektro/relay-iso/Relay.dxf"}) {
        if (fs::exists(corpus)) files.push_back(corpus);
    }
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        reset();
        plot_file(f);
        const std::vector<uint8_t> plotted = board().picture();
        const std::string script = script_;

        reset();
        run(script);
        const std::vector<uint8_t> replayed = board().picture();
        ASSERT_EQ(replayed.size(), plotted.size());
        for (size_t i = 0; i < plotted.size(); ++i) {
            ASSERT_EQ(replayed[i], plotted[i]) << "first difference at pixel " << i % 1600 << " " << i / 1600;
        }
    }
}

TEST(plot_text, text_is_given_to_the_driver_in_its_font) {
    const struct {
        const char* raw;
        bool mtext;
        std::string bytes;
    } cases[] = {
        {"R%%c12 %%d %%p1", false, "RO12 o +-1"},
        {"%%oAB%%o C", false, "\xC1\xC2 C"},                     // overlined
        {"Gr\xC3\xBC\xC3\x9F" "e \xD0\x9F\xD1\x80", false, "Gruse Pr"},   // UTF-8 folded
        {"\\U+00C4x", false, "Ax"},
        {"a\tb\x01", false, "a b"},                                  // no symbol codes slip through
        {"{\\fArial|b1;Bold}\\Pnext\\~line \\S1^2; \\\\", true, "Bold\nnext line 1/2 \\"},
        {"\\H2.5x;\\C1;red\\Onew\\o", true, "red\xEE\xE5\xF7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plot::driver_text(c.raw, c.mtext), c.bytes) << c.raw;
    }
}

TEST(plot_colours, aci_and_true_colours_become_visible_grey_levels) {
    EXPECT_EQ(plot::grey_of(7), 15);    // the foreground colour
    EXPECT_EQ(plot::grey_of(1), 10);    // red
    EXPECT_EQ(plot::grey_of(2), 14);    // yellow
    EXPECT_EQ(plot::grey_of(5), 9);     // blue
    EXPECT_EQ(plot::grey_of(250), 9);   // darkest grey stays visible
    EXPECT_EQ(plot::grey_of(7, 0x000000), 8);
    EXPECT_EQ(plot::grey_of(7, 0xFFFFFF), 15);
    for (int i = 1; i < 256; ++i) {
        EXPECT_GE(plot::grey_of(i), 8);
        EXPECT_LE(plot::grey_of(i), 15);
    }
}

// ---- bad files -----------------------------------------------------------------

struct captured {
    int status;
    std::string err;
};

captured run_plot(std::vector<std::string> args) {
    args.insert(args.begin(), {"vuv", "plot"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    std::ostringstream err;
    std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
    int status;
    try {
        status = plot::plot_command(static_cast<int>(argv.size()), argv.data());
    } catch (...) {
        std::cerr.rdbuf(old);
        throw;
    }
    std::cerr.rdbuf(old);
    return {status, err.str()};
}

// DXF text from pairs written one to a line: "0 LINE 10 0 ..." becomes
// "0\nLINE\n10\n0\n...".
std::string dxf(const std::string& words, const char* eol = "\n") {
    std::istringstream in(words);
    std::string w, out;
    while (in >> w) out += w + eol;
    return out;
}

// Damaged files, and what dxflib would have allocated from, overflowed or
// walked for ever, lines it would have cut, numbers it reads otherwise than
// the check: each is refused with the line and the fault, through the API
// and the command alike.
TEST(plot_files, malformed_files_fail_with_a_message_naming_the_fault) {
    const std::string long_text(1500, 'x');
    const std::string line = read(std::string(VUV_SOURCE_DIR) + "/tests/plot/data/line.dxf");
    std::string garbage;
    for (int i = 0; i < 4000; ++i) garbage += static_cast<char>((i * 7919 + 13) % 251);
    const struct {
        const char* what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"truncated between pairs", line.substr(0, line.find("11\n")), "truncated: the file ends at line 12 without EOF"},
        {"truncated after a code", line.substr(0, line.find("100\n")), "line 13: truncated: group code 11 has no value"},
        {"a word for a group code", "0\nSECTION\n2\nENTITIES\nLINE\n0\n0\nEOF\n",
         "line 5: a group code (0 to 1071) was expected, found \"LINE\""},
        {"a code out of range", "0\nSECTION\n2\nENTITIES\n5000\nx\n0\nEOF\n",
         "line 5: a group code (0 to 1071) was expected, found \"5000\""},
        {"text for a coordinate", "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nten\n0\nEOF\n",
         "line 8: group code 10 takes a number, found \"ten\""},
        {"no number for a coordinate", "0\nSECTION\n2\nENTITIES\n0\nLINE\n20\nnan\n0\nEOF\n",
         "line 8: group code 20 takes a number, found \"nan\""},
        {"binary garbage", garbage, "line 1: binary data, not a DXF text file"},
        {"binary DXF", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + garbage,
         "binary DXF is not supported; save the drawing as ASCII DXF"},
        {"empty", "", "empty file, not a DXF drawing"},
        {"a vertex count past the buffer", dxf("0 LWPOLYLINE 90 1073741825 0 EOF"),
         "line 4: LWPOLYLINE vertex count 1073741825, but 0 vertices follow"},
        {"a count new cannot meet after one it could", dxf("0 LWPOLYLINE 90 1 10 0 20 0 0 LWPOLYLINE 90 600000000 0 EOF"),
         "line 12: LWPOLYLINE vertex count 600000000, but 0 vertices follow"},
        {"a count wider than an int", dxf("0 LWPOLYLINE 90 4294967297 10 0 20 0 0 EOF"),
         "line 4: LWPOLYLINE vertex count 4294967297, but 1 vertex follows"},
        {"control points", dxf("0 SPLINE 73 200000000 10 1 20 2 0 EOF"),
         "line 4: SPLINE control point count 200000000, but 1 control point follows"},
        {"knots", dxf("0 SECTION 2 ENTITIES 0 SPLINE 72 3 40 0 40 1 10 0 20 0 0 ENDSEC 0 EOF"),
         "line 8: SPLINE knot count 3, but 2 knots follow"},
        {"fit points, negative", dxf("0 SPLINE 74 -3 0 EOF"), "line 4: SPLINE fit point count -3 is negative"},
        {"a leader's vertices", dxf("0 LEADER 76 100000005 10 0 20 0 10 1 20 1 0 EOF"),
         "line 4: LEADER vertex count 100000005, but 2 vertices follow"},
        {"a line dxflib would cut", "0\nSECTION\n2\nENTITIES\n0\nTEXT\n1\n" + long_text + "\n0\nEOF\n",
         "line 8: 1500 bytes long; the DXF library reads lines of at most 1023 bytes"},
        {"hex for a coordinate", dxf("0 SECTION 2 ENTITIES 0 LINE 10 0x10 0 EOF"),
         "line 8: group code 10 takes a number, found \"0x10\""},
        {"infinity", dxf("0 SECTION 2 ENTITIES 0 LINE 10 inf 0 EOF"), "line 8: group code 10 takes a number, found \"inf\""},
        {"a terminal escape for a code", "0\nSECTION\n\x1b[2J\nx\n0\nEOF\n",
         "line 3: a group code (0 to 1071) was expected, found \"\\x1B[2J\""},
        {"a long word for a code", "0\nSECTION\n" + long_text.substr(0, 40) + "\nx\n0\nEOF\n",
         "line 3: a group code (0 to 1071) was expected, found \"xxxxxxxxxxxxxxxxxxxx... (40 bytes)\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const temp_file f(c.bytes);
        try {
            plot::read_drawing(f.path.string());
            ADD_FAILURE() << "read without complaint";
        } catch (const plot::plot_error& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        const captured cmd = run_plot({f.path.string()});
        EXPECT_EQ(cmd.status, 1);
        EXPECT_EQ(cmd.err, f.path.string() + ": " + c.message + "\n");
    }
    EXPECT_THROW(plot::read_drawing("/nonexistent/drawing.dxf"), plot::plot_error);
    EXPECT_THROW(plot::read_drawing(fs::temp_directory_path().string()), plot::plot_error);
}

// Cut anywhere, a real drawing is refused or drawn; nothing else happens.
TEST_F(plot_test, drawings_cut_anywhere_are_refused_or_drawn) {
    const std::string whole = read("/usr/share/librecad/library/elektro/relay-iso/Relay.dxf");
    if (whole.empty()) GTEST_SKIP() << "the librecad-data drawings are not installed";
    for (size_t cut = 0; cut < whole.size(); cut += whole.size() / 97) {
        std::string bytes = whole.substr(0, cut);
        // Also with a false EOF at the cut, so that the library reads the pieces.
        for (bool mend : {false, true}) {
            const temp_file f(mend ? bytes + (bytes.empty() || bytes.back() == '\n' ? "" : "\n") + "0\nEOF\n" : bytes);
            small_board();
            try {
                plot_file(f.path.string());
            } catch (const plot::plot_error&) {
            }
        }
    }
}

// ---- the command --------------------------------------------------------------

TEST(plot_command, bad_file_is_file_colon_message_and_status_1) {
    const temp_file f("0\nSECTION\n");
    const captured c = run_plot({f.path.string()});
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.err.rfind(f.path.string() + ": ", 0), 0u) << c.err;
    EXPECT_NE(c.err.find("without EOF"), std::string::npos) << c.err;
}

TEST(plot_command, empty_drawing_draws_nothing_and_says_so) {
    const std::string file = std::string(VUV_SOURCE_DIR) + "/tests/plot/data/empty.dxf";
    const temp_file png("", "empty.png");
    const captured c = run_plot({file, "--png", png.path.string()});
    EXPECT_EQ(c.status, 0);
    EXPECT_NE(c.err.find(file + ": nothing to plot: the drawing has no entities"), std::string::npos) << c.err;
    EXPECT_GT(fs::file_size(png.path), 0u);
}

TEST(plot_command, options_are_checked) {
    EXPECT_THROW(run_plot({}), std::runtime_error);
    EXPECT_THROW(run_plot({"a.dxf", "--window", "1", "2", "3"}), std::runtime_error);
    EXPECT_THROW(run_plot({"a.dxf", "--window", "1", "2", "1", "2"}), std::runtime_error);
    EXPECT_THROW(run_plot({"a.dxf", "--cpu", "z80"}), std::runtime_error);
    EXPECT_THROW(run_plot({"a.dxf", "--board", "huge"}), std::runtime_error);
    EXPECT_THROW(run_plot({"a.dxf", "--frobnicate"}), std::runtime_error);
}

TEST(plot_command, both_cpus_plot_the_same_picture) {
    // Lines, arcs with bulges, text, fills, a dashed circle, a pattern hatch,
    // wide polylines and lineweights, on a board small enough for the
    // emulated CPU to draw quickly.
    for (const char* name : {"lwpolyline.dxf", "text.dxf", "solid.dxf", "dashed_circle.dxf", "insert.dxf", "second_pass.dxf"}) {
        SCOPED_TRACE(name);
        const std::string file = std::string(VUV_SOURCE_DIR) + "/tests/plot/data/" + name;
        const temp_file native_png("", "native.png"), x86_png("", "x86.png"), x86_script("", "x86.vuv");
        const captured n = run_plot({file, "--board", "160x120x4", "--png", native_png.path.string()});
        const captured x = run_plot({file, "--board", "160x120x4", "--cpu", "x86", "--png", x86_png.path.string(),
                                     "--script", x86_script.path.string()});
        ASSERT_EQ(n.status, 0) << n.err;
        ASSERT_EQ(x.status, 0) << x.err;
        EXPECT_EQ(x.err, n.err);
        const host::grey_picture a = host::read_png(native_png.path.string());
        const host::grey_picture b = host::read_png(x86_png.path.string());
        ASSERT_EQ(a.width, 160u);
        EXPECT_NE(std::count(a.grey.begin(), a.grey.end(), 0), static_cast<long>(a.grey.size())) << "nothing drawn";
        const host::picture_diff d = host::compare_pictures(a, b);
        EXPECT_EQ(d.differing, 0u) << host::describe_diff(d, a, b);
        // The script says which machine drew it.
        EXPECT_EQ(read(x86_script.path.string()).rfind("# options: --board 160x120x4@0x0300 --cpu x86\n", 0), 0u);
    }
}

// ---- hostile drawings ------------------------------------------------------------


struct hostile_case {
    const char* what;
    std::string bytes;
    int width, height;            // the board; 0: the small one
    bool unit;                    // in the unit view, else the extents
    std::vector<pixel> pixels;
    std::vector<std::string> summary;   // lines the printed summary holds
};

// Drawings that ran for ever, drew what the file does not say, or drew it
// turned; each now draws what it says, or skips what it cannot with the reason.
TEST_F(plot_test, hostile_drawings_end_and_draw_what_they_say) {
    const std::string line = "0 SECTION 2 ENTITIES 0 LINE 10 0 20 0 11 10 21 0 0 ENDSEC 0 EOF";
    std::string big_spline = "0 SECTION 2 ENTITIES 0 SPLINE 71 3 73 20000";
    for (int i = 0; i < 20000; ++i) big_spline += " 10 " + std::to_string(i % 2 == 0 ? 0 : 40) + " 20 " + std::to_string(i * 20 / 19999.0);
    const std::string minsert = "0 SECTION 2 BLOCKS 0 BLOCK 2 B 10 0 20 0 %s 0 ENDBLK 0 ENDSEC 2 ENTITIES "
                                "0 INSERT 2 B 10 0 20 0 70 32767 71 32767 44 1 45 1 0 ENDSEC 0 EOF";
    auto with = [](std::string s, const std::string& what) { return s.replace(s.find("%s"), 2, what); };
    // Every band of this polyline covers the whole screen.
    std::string wide = "0 SECTION 2 ENTITIES 0 LWPOLYLINE 90 20000 43 1e6";
    for (int i = 0; i < 20000; ++i) wide += " 10 " + std::to_string(i % 7) + " 20 " + std::to_string(i % 2);
    std::string high_degree = "0 SECTION 2 ENTITIES 0 SPLINE 71 1000000 73 40";
    for (int i = 0; i < 40; ++i) high_degree += " 10 " + std::to_string(i) + " 20 0";
    const hostile_case cases[] = {
        {"a byte-order mark", "\xEF\xBB\xBF" + dxf(line), 0, 0, true, {{16, 48, 15}, {26, 48, 15}}, {"  drawn LINE 1\n"}},
        {"lines ending in CR alone", dxf(line, "\r"), 0, 0, true, {{16, 48, 15}, {26, 48, 15}}, {"  drawn LINE 1\n"}},
        {"a drawing after EOF", dxf(line + " 0 SECTION 2 ENTITIES 0 LINE 10 0 20 10 11 10 21 10 0 ENDSEC 0 EOF"), 0, 0,
         true, {{16, 48, 15}, {16, 38, 0}}, {"  drawn LINE 1\n"}},
        // dxflib keeps the last entity's count for one without its own.
        {"a spline without counts after one with",
         dxf("0 SECTION 2 ENTITIES 0 SPLINE 71 1 73 2 10 0 20 0 10 10 20 0 0 SPLINE 71 1 0 ENDSEC 0 EOF"), 0, 0, true,
         {{16, 48, 15}, {26, 48, 15}}, {"  drawn SPLINE 1\n", "  skipped SPLINE 1: it has fewer than two points\n"}},
        {"a polyline without a count after one with",
         dxf("0 SECTION 2 ENTITIES 0 LWPOLYLINE 90 2 10 0 20 0 10 10 20 0 0 LWPOLYLINE 0 ENDSEC 0 EOF"), 0, 0, true,
         {{16, 48, 15}}, {"  drawn LWPOLYLINE 1\n", "  skipped LWPOLYLINE 1: it has no vertices\n"}},
        {"the most negative layer colour",
         dxf("0 SECTION 2 TABLES 0 TABLE 2 LAYER 0 LAYER 2 L 70 0 62 -2147483648 0 ENDTAB 0 ENDSEC "
             "0 SECTION 2 ENTITIES 0 LINE 8 L 10 0 20 0 11 10 21 0 0 ENDSEC 0 EOF"),
         0, 0, true, {{16, 48, 0}}, {"  skipped LINE 1: its layer is off\n"}},
        // 1e20 degrees is 280 (1e20 = 2^20 5^20 exactly): from 280 to 90 through 0.
        {"an arc angle of 1e20", dxf("0 SECTION 2 ENTITIES 0 ARC 10 0 20 0 40 10 50 1e20 51 90 0 ENDSEC 0 EOF"), 0, 0,
         true, {{26, 48, 15}, {16, 38, 15}, {6, 48, 0}, {16, 58, 0}}, {"  drawn ARC 1\n"}},
        {"an ellipse angle of 1e12",
         dxf("0 SECTION 2 ENTITIES 0 ELLIPSE 10 0 20 0 11 20 21 0 40 0.5 41 0 42 1e12 0 ENDSEC 0 EOF"), 0, 0, true,
         {{36, 48, 15}}, {"  drawn ELLIPSE 1\n"}},
        {"32767 x 32767 copies of a line", dxf(with(minsert, "0 LINE 10 0 20 0 11 1 21 0")), 0, 0, true, {},
         {"  skipped INSERT 1: its rows and columns would place more than 200000 entities\n"}},
        {"32767 x 32767 copies of nothing", dxf(with(minsert, "")), 0, 0, true, {},
         {"  skipped INSERT 1: its rows and columns would place more than 200000 entities\n"}},
        // Zigzag through 20,000 control points, x 0..40, y 0..20.
        {"a spline of 20,000 points", dxf(big_spline + " 0 ENDSEC 0 EOF"), 0, 0, true, {{16, 48, 15}}, {"  drawn SPLINE 1\n"}},
        {"a polyline of 20,000 wide segments", dxf(wide + " 0 ENDSEC 0 EOF"), 0, 0, true, {{16, 48, 15}},
         {"  drawn LWPOLYLINE 1\n", "  note LWPOLYLINE 1: fills beyond a million pixel rows for one entity drawn as outlines\n"}},
        {"a spline of degree 10^6", dxf(high_degree + " 0 ENDSEC 0 EOF"), 0, 0, true, {{16, 48, 15}, {55, 48, 15}},
         {"  drawn SPLINE 1\n", "  note SPLINE 1: spline of a degree above 16 drawn at degree 16\n"}},
        // Extents of 2e308: the view is k = 32 / 1e308 round 0, not a point.
        {"extents beyond what a double holds", dxf("0 SECTION 2 ENTITIES 0 LINE 10 -1e308 20 0 11 1e308 21 0 0 ENDSEC 0 EOF"),
         0, 0, false, {{16, 32, 15}, {48, 32, 15}, {80, 32, 15}, {15, 32, 0}, {81, 32, 0}}, {"  drawn LINE 1\n"}},
        // 24 pixels: a margin of 6, k = 12 / 10; (0, 0) lower left, (0, 10) upper left, not turned round.
        {"a board narrower than the margins",
         dxf("0 SECTION 2 ENTITIES 0 LINE 10 0 20 0 11 10 21 10 0 POINT 10 0 20 10 0 ENDSEC 0 EOF"), 24, 24, false,
         {{6, 18, 15}, {18, 6, 15}, {6, 6, 15}, {18, 18, 0}}, {"  drawn LINE 1\n", "  drawn POINT 1\n"}},
    };
    for (const hostile_case& c : cases) {
        SCOPED_TRACE(c.what);
        pc::machine_config cfg;
        cfg.device.width = static_cast<uint16_t>(c.width == 0 ? 96 : c.width);
        cfg.device.height = static_cast<uint16_t>(c.height == 0 ? 64 : c.height);
        reset(cfg);
        const temp_file f(c.bytes);
        const plot::summary s = plot_file(f.path.string(), c.unit ? unit_view() : plot::plot_options{});
        for (const pixel& p : c.pixels) {
            EXPECT_EQ(px(p.x, p.y), p.v) << "pixel " << p.x << " " << p.y << "\n" << art(0, 0, cfg.device.width, cfg.device.height);
        }
        std::ostringstream out;
        s.print(out, "f");
        for (const std::string& l : c.summary) EXPECT_NE(out.str().find(l), std::string::npos) << l << out.str();
    }
}

// Angles that are not numbers reach the plotter only from a program; they
// are skipped with the reason, not walked.
TEST_F(plot_test, curves_with_angles_that_are_not_numbers_are_skipped) {
    small_board();
    plot::drawing d;
    for (plot::entity_kind k : {plot::entity_kind::arc, plot::entity_kind::ellipse}) {
        plot::entity e;
        e.kind = k;
        e.type = k == plot::entity_kind::arc ? "ARC" : "ELLIPSE";
        e.radius = 10;
        e.major = {10, 0};
        e.start = 0;
        e.end = std::numeric_limits<double>::infinity();
        d.entities.push_back(e);
    }
    guard_on();
    const plot::summary s = plot::plot_drawing(d, host(), unit_view(), nullptr);
    expect_no_stray_writes();
    EXPECT_EQ((s.counts.at({false, "ARC", "its angles are not finite numbers"})), 1u);
    EXPECT_EQ((s.counts.at({false, "ELLIPSE", "its angles are not finite numbers"})), 1u);
    EXPECT_EQ(nonzero(), 0u);
}

TEST(plot_command, entity_names_are_printed_escaped) {
    const temp_file f(dxf("0 SECTION 2 ENTITIES 0 LINE 10 0 20 0 11 1 21 1") + "0\n\x1b]0;owned\x07\n" + dxf("0 ENDSEC 0 EOF"));
    const captured c = run_plot({f.path.string()});
    EXPECT_EQ(c.status, 0);
    EXPECT_NE(c.err.find("  skipped \\x1B]0;owned\\x07 1: the DXF library does not read this type\n"), std::string::npos)
        << c.err;
    EXPECT_EQ(c.err.find('\x1b'), std::string::npos) << c.err;
}

} // namespace
} // namespace vuv::test
