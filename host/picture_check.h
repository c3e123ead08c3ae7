// Pictures compared: the board's visible picture against a PNG file, and
// the pixels one call changed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/vuv_board.h"

namespace vuv::host {

// Pixels that differ and the box around them (inclusive corners; only
// meaningful when count > 0).
struct pixel_changes {
    uint64_t count = 0;
    unsigned x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    void add(unsigned x, unsigned y);
    std::string box() const;   // "X0,Y0..X1,Y1"
};

// An 8-bit greyscale picture read from a PNG file (other PNG types are
// converted to 8-bit grey).
struct grey_picture {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> grey;
};
grey_picture read_png(const std::string& path);

// Compares the board's picture, shown as `write_png` writes it (grey 17 x v),
// with `p`; the sizes must match.
pixel_changes compare_picture(const pc::vuv_board& board, const grey_picture& p);

// Keeps a copy of the visible planes and tells, after a call, which pixels
// changed since the copy was taken.
class picture_watch {
public:
    // Compares the board with the copy, updates the copy, returns the changes.
    pixel_changes update(const pc::vuv_board& board);

private:
    bool taken_ = false;
    unsigned width_ = 0, height_ = 0, row_bytes_ = 0;
    std::vector<uint8_t> planes_;   // plane, row, byte column
};

} // namespace vuv::host
