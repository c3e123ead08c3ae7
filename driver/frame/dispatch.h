// The 52 slots of the dispatch table and the handshake.
#pragma once
#include <cstdint>

#include "../types.h"
#include "session.h"
#include "slot_list.h"

namespace vuv {
struct driver;
}

namespace vuv::frame {

struct slot_desc {
    const char* name;
    uint8_t words;      // argument words; twice as many bytes are removed
};

extern const slot_desc slot_table[slot_count];

// A slot's native body: args[0] is the first parameter (deepest on the
// stack); a far pointer takes two words, segment first.
using slot_handler = void (*)(driver& d, const uint16_t* args, slot_result& r);

// Every slot's body, named as in the slot list; each subsystem defines its own.
namespace slots {
#define VUV_SLOT(number, name, words, guard) void name(driver& d, const uint16_t* args, slot_result& r);
#include "slots.def"
#undef VUV_SLOT
} // namespace slots

// Runs slot k (below slot_count) under its guard.
void call_slot(driver& d, unsigned k, const uint16_t* args, slot_result& r);

// Far pointer argument at word i (segment at i, offset at i + 1).
inline far_ptr ptr_arg(const uint16_t* args, unsigned i) { return far_ptr{args[i + 1], args[i]}; }
inline int16_t int_arg(const uint16_t* args, unsigned i) { return static_cast<int16_t>(args[i]); }

// The handshake: fills the host's parameter block; returns resident_paragraphs.
uint16_t driver_entry(driver& d, far_ptr block);
uint16_t resident_paragraphs(const driver& d);

} // namespace vuv::frame
