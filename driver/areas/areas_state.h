// Records of the rectangles, cursor, screen area and image subsystem.
#pragma once
#include <cstdint>

namespace vuv::areas {

// The one cursor. The cross-hair's centre is remembered in world units so
// that it is erased through whatever window and scale are current then.
struct cursor_state {
    int16_t x = 0;
    int16_t y = 0;
    uint8_t shown = 0;
    uint8_t style = 0;             // 0 arrow with save-under, else cross-hair
    int16_t crosshair_arm = 10;
};

// What lies under the arrow: where its span starts in plane 0, how many
// rows were saved, and the masks placed at the arrow's bit offset.
struct under_record {
    uint16_t bank = 0;
    uint16_t offset = 0;
    uint16_t rows = 0;             // 0 until an arrow has been drawn
    uint16_t span_bytes = 2;       // 1 when the span's first byte ends a 256-byte row
    uint16_t and_words[16] = {};   // memory order: low byte is the span's first byte
    uint16_t or_words[16] = {};
};

// The one saved screen area.
struct area_record {
    uint16_t bank = 0;
    uint16_t offset = 0;
    uint16_t rows = 0;
    uint16_t bytes_per_row = 0;
};

struct areas_state {
    cursor_state cursor;
    under_record under;
    area_record area;
    uint8_t area_saved = 0;        // 0xFF while an area waits to be restored
};

} // namespace vuv::areas
