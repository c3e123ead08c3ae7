// The 52 slots of the dispatch table and the handshake.
#pragma once
#include <cstdint>

#include "../types.h"
#include "session.h"

namespace vuv {
struct driver;
}

namespace vuv::frame {

constexpr unsigned slot_count = 52;

struct slot_desc {
    const char* name;
    uint8_t words;      // argument words; twice as many bytes are removed
};

extern const slot_desc slot_table[slot_count];

// A slot's native body: args[0] is the first parameter (deepest on the
// stack); a far pointer takes two words, segment first.
using slot_handler = void (*)(driver& d, const uint16_t* args, slot_result& r);

struct slot_binding {
    uint8_t slot;
    slot_handler handler;
};

constexpr uint8_t end_of_slots = 0xFF;

// Each subsystem lists the slots it has built, ending with {end_of_slots, nullptr}.
extern const slot_binding frame_slots[];
extern const slot_binding board_slots[];
extern const slot_binding lines_slots[];
extern const slot_binding shape_slots[];
extern const slot_binding text_slots[];
extern const slot_binding areas_slots[];

// A drawing slot: it runs only while a session shows the planes, so that
// nothing is drawn over the host's text screen before drv_open, after
// drv_close or when no board answered. State setters are not wrapped.
template <slot_handler draw>
void drawing(driver& d, const uint16_t* args, slot_result& r) {
    if (planes_shown(d)) draw(d, args, r);
}

slot_handler find_slot(unsigned slot);
inline bool slot_built(unsigned slot) { return find_slot(slot) != nullptr; }

// Far pointer argument at word i (segment at i, offset at i + 1).
inline far_ptr ptr_arg(const uint16_t* args, unsigned i) { return far_ptr{args[i + 1], args[i]}; }
inline int16_t int_arg(const uint16_t* args, unsigned i) { return static_cast<int16_t>(args[i]); }

// The handshake: fills the host's parameter block; returns resident_paragraphs.
uint16_t driver_entry(driver& d, far_ptr block);
uint16_t resident_paragraphs(const driver& d);

} // namespace vuv::frame
