// A host program on the vuv library: draws a flange (a plate with a bore
// and a ring of bolt holes placed in a loop), checks on the board that every
// hole came out, and writes the picture.
//
//     vuv_host_program [OUT.png] [HOLES]
#include <vuv/vuv.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const std::string out = argc > 1 ? argv[1] : "host_program.png";
    const int holes = argc > 2 ? std::atoi(argv[2]) : 8;
    if (holes < 1 || holes > 36) {
        std::fprintf(stderr, "HOLES is 1 to 36\n");
        return 2;
    }
    try {
        vuv::session s;   // a 1600 x 1280 board, the image loaded, the handshake made
        const vuv::call_result opened = s.call("drv_open", {1});
        if (opened.get("status") != 0) {
            std::fprintf(stderr, "drv_open failed: %s\n", opened.format().c_str());
            return 1;
        }
        const int max_x = static_cast<int>(s.width()) - 1, max_y = static_cast<int>(s.height()) - 1;
        s.call("drv_set_window", {0, 0, max_x, max_y});
        s.call("drv_set_color", {15});

        // The plate: a square outline with a title under it.
        const int cx = 800, cy = 600, half = 400;
        s.call("drv_thick_line", {cx - half, cy - half, cx + half, cy - half, 9, 1});
        s.call("drv_thick_line", {cx + half, cy - half, cx + half, cy + half, 9, 1});
        s.call("drv_thick_line", {cx + half, cy + half, cx - half, cy + half, 9, 1});
        s.call("drv_thick_line", {cx - half, cy + half, cx - half, cy - half, 9, 1});
        s.call("drv_sized_text", {"FLANGE " + std::to_string(holes) + " HOLES", cx - half, cy + half + 80, 3});

        // The bore, filled in grey.
        s.call("drv_set_color", {8});
        s.call("drv_oval", {cx, cy, 120, 120, 1});
        s.call("drv_set_color", {15});

        // The holes, evenly round the bolt circle, each checked on the
        // board as it is drawn: its rim on both sides, its middle empty.
        const int bolt_r = 290, hole_r = 30;
        const double pi = 3.14159265358979323846;
        int drawn = 0;
        for (int k = 0; k < holes; ++k) {
            const double a = 2 * pi * k / holes;
            const int hx = cx + static_cast<int>(std::lround(bolt_r * std::cos(a)));
            const int hy = cy + static_cast<int>(std::lround(bolt_r * std::sin(a)));
            s.call("drv_oval", {hx, hy, hole_r, hole_r, 0});
            if (s.pixel(hx + hole_r, hy) == 15 && s.pixel(hx - hole_r, hy) == 15 && s.pixel(hx, hy) == 0) ++drawn;
        }
        // The bolt circle as a dashed centre line through them.
        for (int k = 0; k < 72; k += 2) {
            const double a0 = 2 * pi * k / 72, a1 = 2 * pi * (k + 1) / 72;
            s.call("drv_dashed_line", {cx + static_cast<int>(std::lround(bolt_r * std::cos(a0))),
                                       cy + static_cast<int>(std::lround(bolt_r * std::sin(a0))),
                                       cx + static_cast<int>(std::lround(bolt_r * std::cos(a1))),
                                       cy + static_cast<int>(std::lround(bolt_r * std::sin(a1)))});
        }
        s.call("drv_close");
        s.write_png(out);

        const vuv::counters c = s.counters();
        std::printf("holes drawn: %d of %d\n", drawn, holes);
        std::printf("board: %llu port writes, %llu bank selections, %llu window bytes written\n",
                    static_cast<unsigned long long>(c.port_writes), static_cast<unsigned long long>(c.bank_selects),
                    static_cast<unsigned long long>(c.window_write_bytes));
        std::printf("wrote %s\n", out.c_str());
        return drawn == holes ? 0 : 1;
    } catch (const vuv::error& e) {
        std::fprintf(stderr, "vuv: %s\n", e.what());
        return 1;
    }
}
