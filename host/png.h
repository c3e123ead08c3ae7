// Pictures in and out: the greyscale PNGs the tool writes (grey 17 x v for
// pixel value v), with the options every PNG output takes, and the
// comparison of two pictures behind `vuv diff`.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "vuv/values.h"

namespace pc {
class vuv_board;
}

namespace vuv::host {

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

// Writes `pixels` (board values 0..15, w x h) as grey 17 x v, after the options.
void write_png(const std::string& path, const std::vector<uint8_t>& pixels, unsigned w, unsigned h,
               const png_options& o = {});
// The board's visible screen.
void write_png(const std::string& path, const pc::vuv_board& board, const png_options& o);

// Writes an 8-bit greyscale or RGB picture as it is.
void write_grey_png(const std::string& path, const grey_picture& p);

// Reads any PNG as 8-bit grey (colour is turned to grey, alpha dropped).
grey_picture read_png(const std::string& path);

struct picture_diff {
    bool same_size = true;
    uint64_t differing = 0;             // pixels whose grey differs
    unsigned min_x = 0, min_y = 0, max_x = 0, max_y = 0;   // their bounding box, when differing > 0
    void add(unsigned x, unsigned y);   // one more differing pixel
};

picture_diff compare_pictures(const grey_picture& a, const grey_picture& b);
// "12 pixels differ, box (10,20)-(15,22)", "pictures are equal", and the
// sizes first when they differ.
std::string describe_diff(const picture_diff& d, const grey_picture& a, const grey_picture& b);

// A picture of the differences, as an RGB PNG the size of the larger
// picture: unchanged pixels in a faded grey of A, pixels lit only in B
// (or brighter in B) in green, pixels lit only in A (brighter in A) in red,
// pixels outside one of the pictures in blue.
void write_diff_png(const std::string& path, const grey_picture& a, const grey_picture& b);

} // namespace vuv::host
