// Pictures in and out: the greyscale PNGs the tool writes (grey 17 x v for
// pixel value v), with the options every PNG output takes, and the
// comparison of two pictures behind `vuv diff`.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "vuv/values.h"

namespace pc {
class vuv_board;
}

namespace vuv::host {

// The largest screen a board shows: its frame buffer holds 2048 x 2048
// pixels in each plane (256 banks of 16 KB, 32 banks a plane), so a board
// that reported more would show rows and columns that are not there.
constexpr unsigned largest_screen_side = 2048;
// The largest --png-scale, and so the largest picture the tools write; a
// picture beyond it is refused when read, before its rows are read.
constexpr unsigned largest_png_scale = 16;
constexpr uint64_t largest_picture_pixels =
    uint64_t{largest_screen_side * largest_png_scale} * (largest_screen_side * largest_png_scale);

// A rectangle of a picture in pixels: columns x .. x + w - 1, rows y .. y + h - 1.
struct png_crop {
    unsigned x = 0, y = 0, w = 0, h = 0;
};

// Every pixel as scale x scale pixels, of the crop (taken before scaling,
// in screen pixels; none when it is 0 x 0): the library's own type.
using png_options = vuv::png_options;

// An 8-bit greyscale picture, rows from the top.
struct grey_picture {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> grey;          // width * height values
};

// Parses "--png-scale N" and "--crop X Y W H" at argv[i]; on a match it
// fills `o`, moves i past the values and returns true. Throws
// std::runtime_error for a bad value.
bool parse_png_option(int argc, char** argv, int& i, png_options& o);

// The part of a picture that `o` asks for, scaled. Throws
// std::runtime_error when the crop does not lie inside the picture.
grey_picture apply_png_options(const grey_picture& p, const png_options& o);

// Every writer throws std::runtime_error for a scale outside 1 to
// largest_png_scale and for a path holding a NUL byte (which would name
// another file).

// Writes `pixels` (board values 0..15, w x h) as grey 17 x v, after the options.
void write_png(const std::string& path, const std::vector<uint8_t>& pixels, unsigned w, unsigned h,
               const png_options& o = {});
// The board's visible screen.
void write_png(const std::string& path, const pc::vuv_board& board, const png_options& o);

// Writes an 8-bit greyscale or RGB picture as it is.
void write_grey_png(const std::string& path, const grey_picture& p);

// Reads any PNG as 8-bit grey pixel values: colour is turned to grey,
// alpha dropped, 16-bit samples scaled by 1/257, and gamma and colour
// chunks ignored (the values are the board's, not light). Throws
// std::runtime_error saying what is wrong with the file: missing, empty,
// not a PNG, truncated, damaged, or larger than largest_picture_pixels;
// std::bad_alloc when memory runs out.
grey_picture read_png(const std::string& path);

// Two pictures compared where both have pixels (their overlap, from the
// top left corner); a difference in size is reported apart.
struct picture_diff {
    bool same_size = true;
    uint64_t differing = 0;             // pixels of the overlap whose grey differs
    unsigned min_x = 0, min_y = 0, max_x = 0, max_y = 0;   // their bounding box, when differing > 0
    void add(unsigned x, unsigned y);   // one more differing pixel
};

picture_diff compare_pictures(const grey_picture& a, const grey_picture& b);
// "12 pixels differ, box (10,20)-(15,22)", "pictures are equal", and the
// sizes first when they differ.
std::string describe_diff(const picture_diff& d, const grey_picture& a, const grey_picture& b);

// A picture of the differences, as an RGB PNG as wide as the wider and as
// tall as the taller picture, written a row at a time: unchanged pixels in
// a faded grey of A, pixels lit only in B (or brighter in B) in green,
// pixels lit only in A (brighter in A) in red, pixels outside one of the
// pictures in blue. Throws std::runtime_error, writing nothing, when that
// size is more than twice the pixels of both pictures together (a wide
// picture beside a tall one) or beyond largest_picture_pixels.
void write_diff_png(const std::string& path, const grey_picture& a, const grey_picture& b);

// `vuv diff A B [--out D]`: prints the comparison on `out` and returns 0
// when the pictures are equal, 1 when they differ, 2 (with a message on
// `err`) when one cannot be read, memory runs out or --out cannot be
// written, so that trouble is never taken for a difference.
// With a crop in `crop` (its scale is not used), both pictures are cut to
// it first, and coordinates are the crop's.
int diff_command(const std::string& a_path, const std::string& b_path, const std::string& out_path,
                 std::ostream& out, std::ostream& err, const png_options& crop = {});

// Throws std::runtime_error, as a writer would, when the crop of `o` does
// not lie inside a screen of width x height pixels: for refusing it before
// anything is drawn.
void check_crop(const png_options& o, unsigned width, unsigned height);

} // namespace vuv::host
