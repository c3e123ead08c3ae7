// The pixels one call changed.
#pragma once
#include <cstdint>
#include <vector>

#include "host/png.h"
#include "pc/vuv_board.h"

namespace vuv::host {

// Keeps a copy of the visible planes and tells, after a call, which pixels
// changed since the copy was taken. Only the runs of eight bytes the
// board's change record says a write changed are compared with the copy,
// all four planes at once, so a call costs the watch what it changed. The
// watch keeps the record on from its first call (and leaves it on: the
// record is what keeps the copy true).
class picture_watch {
public:
    // Before a call: takes into the copy what changed since the last call,
    // which was the host's doing, not the call's.
    void begin_call(pc::vuv_board& board);
    // After it: the visible pixels the call changed; the copy is brought up
    // to date.
    picture_diff end_call(pc::vuv_board& board);

private:
    // Copies the whole visible picture and starts the record afresh.
    void take_all(pc::vuv_board& board);
    picture_diff take_changes(pc::vuv_board& board, bool report);

    bool taken_ = false;
    unsigned width_ = 0, height_ = 0;
    std::vector<uint8_t> copy_;      // the shown rows as last compared, by screen row
};

} // namespace vuv::host
