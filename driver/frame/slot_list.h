// How many slots the list has: one per row of slots.def, for everything
// sized by it (the dispatch table, the image's table and entry points).
#pragma once

namespace vuv::frame {

constexpr unsigned slot_count = 0
#define VUV_SLOT(number, name, words, guard) +1
#include "slots.def"
#undef VUV_SLOT
    ;

} // namespace vuv::frame
