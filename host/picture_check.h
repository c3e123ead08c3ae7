// The pixels one call changed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/png.h"
#include "pc/vuv_board.h"

namespace vuv::host {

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
    picture_diff end_call(pc::vuv_board& board, bool wrote);

private:
    void touch(unsigned bank);
    picture_diff compare(const pc::vuv_board& board, bool all);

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
