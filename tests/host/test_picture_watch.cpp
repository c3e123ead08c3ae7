// The picture watch behind --warn and the JSON trace's "changed": after a
// call it reports exactly the visible pixels that differ from before the
// call, whatever the board's width, however the bytes were written (bytes
// written again in the call, put back as they were, in plane writes or the
// board's own), and never what the host wrote between calls.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/picture_check.h"
#include "pc/vuv_board.h"

namespace vuv::test {
namespace {

// The visible pixels that differ between two whole pictures, as the watch
// should report them.
host::picture_diff whole_diff(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, unsigned width) {
    host::picture_diff d;
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i]) d.add(static_cast<unsigned>(i % width), static_cast<unsigned>(i / width));
    return d;
}

std::string shown(const host::picture_diff& d) {
    if (d.differing == 0) return "nothing";
    return std::to_string(d.differing) + " in (" + std::to_string(d.min_x) + "," + std::to_string(d.min_y) + ")-(" +
           std::to_string(d.max_x) + "," + std::to_string(d.max_y) + ")";
}

// Writes of every shape the drawing makes: single pixels, anywhere in the
// frame buffer (beyond the width and height too); byte runs in one plane,
// some rewriting the bytes they hold, some crossing eight-byte columns;
// bytes of banks that are not shown; pixels of the picture itself.
void scribble(pc::vuv_board& b, std::mt19937& rng, unsigned writes) {
    const auto any = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
    for (unsigned i = 0; i < writes; ++i) {
        switch (any(5)) {
        case 0: b.set_pixel(any(2048), any(2048), static_cast<uint8_t>(any(16))); break;
        case 1: {   // a pixel near the right edge of the picture
            const unsigned x = b.width() >= 9 ? b.width() - 9 + any(18) : any(18);
            b.set_pixel(x, any(b.height() + 2), static_cast<uint8_t>(any(16)));
            break;
        }
        case 2: {
            const unsigned bank = any(128), offset = any(pc::vuv_board::bank_size), length = 1 + any(40);
            const bool same = any(3) == 0;
            for (unsigned k = 0; k < length && offset % 256 + k < 256; ++k) {
                const unsigned at = offset + k;
                b.set_bank_byte(bank, at, same ? b.bank_byte(bank, at) : static_cast<uint8_t>(rng()));
            }
            break;
        }
        case 3: b.set_bank_byte(128 + any(128), any(pc::vuv_board::bank_size), static_cast<uint8_t>(rng())); break;
        default: b.set_pixel(any(b.width()), any(b.height()), static_cast<uint8_t>(any(16))); break;
        }
    }
}

TEST(picture_watch_test, reports_what_differs_from_before_the_call_at_every_width) {
    struct geometry {
        unsigned width, height;
    };
    // Widths a whole number of bytes and not, of eight-byte columns and
    // not, the widest frame buffer row and a picture of a few pixels.
    const geometry sizes[] = {{1600, 1280}, {1003, 77}, {2048, 2048}, {2047, 130}, {61, 3}, {8, 1}, {1, 1}};
    for (const geometry& g : sizes) {
        SCOPED_TRACE(std::to_string(g.width) + "x" + std::to_string(g.height));
        pc::vuv_board b(g.width, g.height);
        host::picture_watch w;
        std::mt19937 rng(g.width * 7919u + g.height);
        unsigned reported = 0;
        for (unsigned call = 0; call < 16; ++call) {
            SCOPED_TRACE("call " + std::to_string(call));
            // The host's own writes before the call are not the call's.
            scribble(b, rng, call % 3 == 0 ? 20 : 0);
            w.begin_call(b);
            const std::vector<uint8_t> before = b.picture();
            scribble(b, rng, call % 5 == 4 ? 0 : 1 + call * 5);
            const host::picture_diff got = w.end_call(b);
            const host::picture_diff want = whole_diff(before, b.picture(), g.width);
            ASSERT_EQ(shown(got), shown(want));
            reported += got.differing > 0;
        }
        EXPECT_GE(reported, 10u);   // the writes did change the picture
    }
}

// The record turned off between calls leaves what a call changed unknown:
// that call reports nothing, and the next is right again. A picture
// resized is reported at its new size from the call that resized it.
TEST(picture_watch_test, starts_again_when_the_record_was_off_and_follows_the_size) {
    pc::vuv_board b;
    host::picture_watch w;
    w.begin_call(b);
    b.set_pixel(10, 10, 15);
    EXPECT_EQ(shown(w.end_call(b)), "1 in (10,10)-(10,10)");

    b.record_changes(false);
    b.set_pixel(20, 20, 3);
    EXPECT_EQ(shown(w.end_call(b)), "nothing");
    w.begin_call(b);
    b.set_pixel(20, 20, 3);   // as it is: no change
    b.set_pixel(30, 21, 1);
    EXPECT_EQ(shown(w.end_call(b)), "1 in (30,21)-(30,21)");

    w.begin_call(b);
    b.set_geometry(1000, 700);
    b.set_pixel(40, 40, 2);
    b.set_pixel(1200, 40, 2);   // shown before, beyond the width now
    EXPECT_EQ(shown(w.end_call(b)), "1 in (40,40)-(40,40)");
    w.begin_call(b);
    b.set_pixel(999, 699, 7);
    b.set_pixel(1000, 600, 7);   // beyond the width
    EXPECT_EQ(shown(w.end_call(b)), "1 in (999,699)-(999,699)");
}

} // namespace
} // namespace vuv::test
