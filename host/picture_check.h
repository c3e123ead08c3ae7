// The pixels one call changed.
#pragma once
#include <cstdint>

#include "host/png.h"
#include "pc/vuv_board.h"

namespace vuv::host {

// Tells, after a call, which visible pixels differ from before it. The
// board's change record keeps, for each byte of the shown planes a write
// changed, what its four planes were before; the watch takes that and
// compares each such byte's before and after, so a call costs the watch
// what it changed and no copy of the picture is kept. The watch keeps the
// record on from its first call (and leaves it on).
class picture_watch {
public:
    // Before a call: drops what the host changed since the last call,
    // which was not the call's doing.
    void begin_call(pc::vuv_board& board);
    // After it: the visible pixels the call changed.
    picture_diff end_call(pc::vuv_board& board);
};

} // namespace vuv::host
