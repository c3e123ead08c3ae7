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
// changed since the copy was taken. Only the rows of the banks the call
// could have written are compared: the watch follows the call's bank
// selections in the board's port trace, which it turns on for the call.
class picture_watch {
public:
    // Before a call: starts following the bank selections.
    void begin_call(pc::vuv_board& board);
    // After it: compares the rows the call could reach with the copy,
    // updates the copy and returns the changes. A call that wrote no
    // window byte changed nothing.
    pixel_changes end_call(pc::vuv_board& board, bool wrote);

private:
    void touch(unsigned bank);
    pixel_changes compare(const pc::vuv_board& board, bool all);

    bool taken_ = false;
    bool own_trace_ = false;
    size_t trace_from_ = 0;
    uint8_t index_before_ = 0;
    unsigned width_ = 0, height_ = 0;
    std::vector<uint8_t> banks_;     // the shown banks as last compared
    std::vector<bool> touched_;      // banks the call could reach
    std::vector<uint8_t> diff_;      // changed bits by frame-buffer row and byte column
};

} // namespace vuv::host
