// The benchmark scene (bench/scene/*.vuv) drawn three ways in one run, so
// that the driver's time has something to be measured against on the same
// machine under the same load:
//
//   driver   the scripts run as `vuv run` runs them: a fresh machine, the
//            native CPU, the host session; net of the base script
//   allegro  Allegro 4.4 drawing into an 8-bit 1600 x 1280 memory bitmap
//            (line, rectfill, circle/ellipse, circlefill/ellipsefill,
//            textout_ex with the built-in font)
//   flat     a plain 8-bit 1600 x 1280 buffer and textbook loops: Bresenham
//            lines, rectangle fill, midpoint circle outline and filled
//            spans, an 8x8 bitmap font
//
// Every script is read once by the host's script parser; the two reference
// drawers take its slot lines as they are and draw them on a cleared
// picture. Each figure is the best of --repeat runs.
//
//   vuv_bench_reference [--repeat N] [--dir DIR] [--only CATEGORY]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/scene.h"
#include "host/driver_image.h"

// Last: Allegro's header defines macros of its own.
#include <allegro.h>

namespace {

constexpr int screen_w = 1600;
constexpr int screen_h = 1280;

using vuv::bench::category;
using vuv::bench::read_script;

// One drawing call out of a script, in the terms both reference drawers use.
struct op {
    enum class kind { window, color, line, fill_rect, oval, text } k;
    int a = 0, b = 0, c = 0, d = 0, e = 0;
    std::string s;

    explicit op(kind k_, int a_ = 0, int b_ = 0, int c_ = 0, int d_ = 0, int e_ = 0)
        : k(k_), a(a_), b(b_), c(c_), d(d_), e(e_) {}
};

int num(const vuv::host::script_line& l, size_t i) {
    if (i >= l.args.size()) throw std::runtime_error("line " + std::to_string(l.number) + ": missing argument");
    return static_cast<int>(static_cast<int16_t>(l.args[i].word()));
}

// The drawing calls of a parsed script; opening and closing the session
// have no counterpart in a library drawing into memory, and anything else
// is not part of the scene.
std::vector<op> drawing_ops(const std::vector<vuv::host::script_line>& lines, unsigned& primitives) {
    std::vector<op> ops;
    primitives = 0;
    for (const vuv::host::script_line& l : lines) {
        if (!l.is_slot) throw std::runtime_error("line " + std::to_string(l.number) + ": not a slot call");
        const std::string& k = l.keyword;
        op o(op::kind::window);
        if (k == "drv_open" || k == "drv_close") {
            continue;
        } else if (k == "drv_set_window") {
            o = op(op::kind::window, num(l, 0), num(l, 1), num(l, 2), num(l, 3));
        } else if (k == "drv_set_color") {
            o = op(op::kind::color, num(l, 0));
        } else if (k == "drv_line") {
            o = op(op::kind::line, num(l, 0), num(l, 1), num(l, 2), num(l, 3));
        } else if (k == "drv_fill_rect") {
            o = op(op::kind::fill_rect, num(l, 0), num(l, 1), num(l, 2), num(l, 3));
        } else if (k == "drv_oval") {
            o = op(op::kind::oval, num(l, 0), num(l, 1), num(l, 2), num(l, 3), num(l, 4));
        } else if (k == "drv_text") {
            o = op(op::kind::text, num(l, 1), num(l, 2));
            o.s.assign(l.args.at(0).data().begin(), l.args.at(0).data().end());
        } else {
            throw std::runtime_error("line " + std::to_string(l.number) + ": " + k + " is not drawn by the references");
        }
        if (o.k != op::kind::window && o.k != op::kind::color) ++primitives;
        ops.push_back(std::move(o));
    }
    return ops;
}

using clock_type = std::chrono::steady_clock;

template <class F>
double seconds_of(F&& f) {
    const auto t0 = clock_type::now();
    f();
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// The driver: a whole `vuv run` of the script but its parse.
double driver_seconds(const std::vector<vuv::host::script_line>& lines, const std::vector<uint8_t>& image) {
    return vuv::bench::run_on_driver(lines, image).seconds;
}

void allegro_draw(BITMAP* bmp, const std::vector<op>& ops) {
    int color = 15;
    for (const op& o : ops) {
        switch (o.k) {
        case op::kind::window: set_clip_rect(bmp, o.a, o.b, o.c, o.d); break;
        case op::kind::color: color = o.a; break;
        case op::kind::line: line(bmp, o.a, o.b, o.c, o.d, color); break;
        case op::kind::fill_rect: rectfill(bmp, o.a, o.b, o.c, o.d, color); break;
        case op::kind::oval:
            if (o.c == o.d) {
                if (o.e) circlefill(bmp, o.a, o.b, o.c, color);
                else circle(bmp, o.a, o.b, o.c, color);
            } else {
                if (o.e) ellipsefill(bmp, o.a, o.b, o.c, o.d, color);
                else ellipse(bmp, o.a, o.b, o.c, o.d, color);
            }
            break;
        case op::kind::text: textout_ex(bmp, font, o.s.c_str(), o.a, o.b, color, -1); break;
        }
    }
}

// The flat buffer: one byte a pixel, rows one after another, clipped to
// the window a pixel or a span at a time.
class flat_buffer {
public:
    // Glyphs of characters 32..126, one byte a row, high bit leftmost.
    explicit flat_buffer(const unsigned char (&glyphs)[95][8]) : pixels_(size_t(screen_w) * screen_h), glyphs_(glyphs) {}

    void clear() { std::fill(pixels_.begin(), pixels_.end(), 0); }
    const std::vector<unsigned char>& pixels() const { return pixels_; }

    void draw(const std::vector<op>& ops) {
        for (const op& o : ops) {
            switch (o.k) {
            case op::kind::window:
                x0_ = std::max(0, std::min(o.a, o.c));
                y0_ = std::max(0, std::min(o.b, o.d));
                x1_ = std::min(screen_w - 1, std::max(o.a, o.c));
                y1_ = std::min(screen_h - 1, std::max(o.b, o.d));
                break;
            case op::kind::color: color_ = static_cast<unsigned char>(o.a); break;
            case op::kind::line: line(o.a, o.b, o.c, o.d); break;
            case op::kind::fill_rect: fill_rect(o.a, o.b, o.c, o.d); break;
            case op::kind::oval:
                if (o.c != o.d) throw std::runtime_error("the flat buffer draws circles only");
                if (o.e) filled_circle(o.a, o.b, o.c);
                else circle(o.a, o.b, o.c);
                break;
            case op::kind::text: text(o.s, o.a, o.b); break;
            }
        }
    }

private:
    void plot(int x, int y) {
        if (x >= x0_ && x <= x1_ && y >= y0_ && y <= y1_) pixels_[size_t(y) * screen_w + x] = color_;
    }

    void span(int xa, int xb, int y) {
        if (y < y0_ || y > y1_) return;
        xa = std::max(xa, x0_);
        xb = std::min(xb, x1_);
        if (xa > xb) return;
        std::memset(&pixels_[size_t(y) * screen_w + xa], color_, size_t(xb - xa + 1));
    }

    void line(int xa, int ya, int xb, int yb) {
        const int dx = std::abs(xb - xa), sx = xa < xb ? 1 : -1;
        const int dy = -std::abs(yb - ya), sy = ya < yb ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            plot(xa, ya);
            if (xa == xb && ya == yb) break;
            const int e2 = 2 * err;
            if (e2 >= dy) { err += dy; xa += sx; }
            if (e2 <= dx) { err += dx; ya += sy; }
        }
    }

    void fill_rect(int xa, int ya, int xb, int yb) {
        if (xa > xb) std::swap(xa, xb);
        if (ya > yb) std::swap(ya, yb);
        for (int y = std::max(ya, y0_); y <= std::min(yb, y1_); ++y) span(xa, xb, y);
    }

    void circle(int cx, int cy, int r) {
        int x = r, y = 0, err = 1 - r;
        while (x >= y) {
            plot(cx + x, cy + y); plot(cx - x, cy + y); plot(cx + x, cy - y); plot(cx - x, cy - y);
            plot(cx + y, cy + x); plot(cx - y, cy + x); plot(cx + y, cy - x); plot(cx - y, cy - x);
            ++y;
            if (err < 0) {
                err += 2 * y + 1;
            } else {
                --x;
                err += 2 * (y - x) + 1;
            }
        }
    }

    void filled_circle(int cx, int cy, int r) {
        int x = r, y = 0, err = 1 - r;
        while (x >= y) {
            span(cx - x, cx + x, cy + y);
            if (y != 0) span(cx - x, cx + x, cy - y);
            ++y;
            if (err < 0) {
                err += 2 * y + 1;
            } else {
                // The rows at +-x are final only when x moves on.
                if (x >= y) {
                    span(cx - y + 1, cx + y - 1, cy + x);
                    span(cx - y + 1, cx + y - 1, cy - x);
                }
                --x;
                err += 2 * (y - x) + 1;
            }
        }
    }

    void text(const std::string& s, int x, int y) {
        for (unsigned char ch : s) {
            if (ch >= 32 && ch <= 126) {
                const unsigned char* g = glyphs_[ch - 32];
                for (int row = 0; row < 8; ++row)
                    for (int col = 0; col < 8; ++col)
                        if (g[row] & (0x80 >> col)) plot(x + col, y + row);
            }
            x += 8;
        }
    }

    std::vector<unsigned char> pixels_;
    const unsigned char (&glyphs_)[95][8];
    int x0_ = 0, y0_ = 0, x1_ = screen_w - 1, y1_ = screen_h - 1;
    unsigned char color_ = 15;
};

// The flat buffer's font: Allegro's built-in 8x8 font, read back glyph by
// glyph, so that both draw the same strokes.
void read_font(unsigned char (&glyphs)[95][8]) {
    BITMAP* cell = create_bitmap_ex(8, 8, 8);
    if (!cell) throw std::runtime_error("cannot create a glyph bitmap");
    for (int ch = 32; ch <= 126; ++ch) {
        clear_to_color(cell, 0);
        const char s[2] = {static_cast<char>(ch), 0};
        textout_ex(cell, font, s, 0, 0, 1, -1);
        for (int row = 0; row < 8; ++row) {
            unsigned char bits = 0;
            for (int col = 0; col < 8; ++col)
                if (getpixel(cell, col, row)) bits |= static_cast<unsigned char>(0x80 >> col);
            glyphs[ch - 32][row] = bits;
        }
    }
    destroy_bitmap(cell);
}

struct row {
    const char* what;
    unsigned primitives;
    double driver, allegro, flat;   // seconds
    unsigned long lit, differ;       // pixels Allegro lit; pixels lit by one reference only
};

} // namespace

int main(int argc, char** argv) {
    vuv::bench::scene_options opt;
    opt.repeat = 3;
    if (!vuv::bench::parse_scene_options(argc, argv, "vuv_bench_reference", opt)) return 2;
    const unsigned repeat = opt.repeat;
    const std::string& dir = opt.dir;
    try {
        if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) throw std::runtime_error("Allegro does not start");
        set_color_depth(8);
        BITMAP* bmp = create_bitmap_ex(8, screen_w, screen_h);
        if (!bmp) throw std::runtime_error("cannot create the 1600 x 1280 bitmap");
        static unsigned char glyphs[95][8];
        read_font(glyphs);
        flat_buffer flat(glyphs);

        const std::vector<uint8_t> image = vuv::host::driver_image();
        const std::vector<vuv::host::script_line> base_lines = read_script(dir + "/base.vuv");
        double base = 1e30;
        for (unsigned k = 0; k < repeat; ++k) base = std::min(base, driver_seconds(base_lines, image));

        std::vector<row> rows;
        for (const category& c : vuv::bench::categories) {
            if (c.primitives == 0 || !vuv::bench::chosen(opt, c)) continue;
            const std::vector<vuv::host::script_line> lines = read_script(dir + "/" + c.script + ".vuv");
            unsigned primitives = 0;
            const std::vector<op> ops = drawing_ops(lines, primitives);
            if (primitives == 0) throw std::runtime_error(std::string(c.script) + ": nothing drawn");
            // The three take turns within each repeat, so that a change in
            // the machine's load falls on all of them alike.
            double driver = 1e30, allegro = 1e30, flat_s = 1e30;
            for (unsigned k = 0; k < repeat; ++k) {
                driver = std::min(driver, driver_seconds(lines, image));
                set_clip_rect(bmp, 0, 0, screen_w - 1, screen_h - 1);
                clear_to_color(bmp, 0);
                allegro = std::min(allegro, seconds_of([&] { allegro_draw(bmp, ops); }));
                flat.clear();
                flat_s = std::min(flat_s, seconds_of([&] { flat.draw(ops); }));
            }
            row r{c.what, primitives, std::max(0.0, driver - base), allegro, flat_s, 0, 0};
            // How far the two references' pictures are apart: both should
            // have drawn the same scene, stroke for stroke up to rounding.
            for (int y = 0; y < screen_h; ++y)
                for (int x = 0; x < screen_w; ++x) {
                    const bool a = bmp->line[y][x] != 0;
                    const bool f = flat.pixels()[size_t(y) * screen_w + x] != 0;
                    r.lit += a;
                    r.differ += a != f;
                }
            rows.push_back(r);
        }
        destroy_bitmap(bmp);

        std::printf("best of %u runs; ns per primitive (driver: native CPU, net of the base script, %.2f ms)\n\n",
                    repeat, base * 1e3);
        std::printf("%-15s %8s %12s %12s %12s %16s %20s\n", "category", "count", "driver", "allegro", "flat",
                    "driver/allegro", "flat px off allegro");
        for (const row& r : rows)
            std::printf("%-15s %8u %12.1f %12.1f %12.1f %16.2f %11lu of %-7lu\n", r.what, r.primitives,
                        r.driver * 1e9 / r.primitives, r.allegro * 1e9 / r.primitives, r.flat * 1e9 / r.primitives,
                        r.driver / r.allegro, r.differ, r.lit);
        const row& last = rows.back();
        std::printf("\n%s: driver %.2f ms, allegro %.2f ms, flat %.2f ms; driver/allegro %.2f\n", last.what,
                    last.driver * 1e3, last.allegro * 1e3, last.flat * 1e3, last.driver / last.allegro);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "vuv_bench_reference: " << e.what() << "\n";
        return 1;
    }
}
// Allegro on Unix starts the program through its own main.
END_OF_MAIN()
