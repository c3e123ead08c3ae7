// The driver's two fonts, as fixed data.
//
// bitmap_font: the 8 x 8 cell font used for text at scale 1. Glyph n (for
// codes 0x20..0x7F) is bytes 8 * (n - 0x20) .. 8 * (n - 0x20) + 7. Byte 0 is
// the bottom pixel row of the cell (the descender row), byte 7 the top row;
// bit 7 is the leftmost column. Column 7 stays clear so that neighbouring
// cells never touch; only the underscore and the block (0x7F) reach it.
//
// The stroke font: every glyph is a list of one-word relative pen steps
// ending in the word 0x0000, walked from the character's reference point
// (the left end of its base line; y grows downward, so the top of a capital
// is y = -7). stroke_font_index gives, for each of the 160 entries, the word
// index in stroke_steps where its list starts. Entries 0x00..0x7F are the
// character codes, 0x80..0x9F the symbol set that replaces codes below 0x20
// for the one character after the escape. Entries may share a list.
#pragma once
#include <cstdint>

namespace vuv::text {

extern const uint8_t bitmap_font[768];

extern const uint16_t stroke_font_index[160];
extern const uint16_t stroke_steps[];
extern const uint16_t stroke_steps_words;

// One step of a stroke glyph: with the pen down a line is drawn from the
// current point by (dx, dy), with it up the point only moves.
struct stroke_step {
    bool pen;
    int8_t dx;
    int8_t dy;
};

// Word layout: bit 15 pen, bits 14..8 dy (7-bit two's complement, -64..63),
// bits 7..0 dx (8-bit two's complement, -128..127). The word 0x0000 (a move
// by (0, 0)) is the end of a list, so it never occurs as a step.
inline constexpr uint16_t stroke_end = 0x0000;

constexpr stroke_step decode_stroke_step(uint16_t w)
{
    const int dy7 = (w >> 8) & 0x7F;
    const int dx8 = w & 0xFF;
    return stroke_step{(w & 0x8000) != 0, static_cast<int8_t>(dx8 >= 0x80 ? dx8 - 0x100 : dx8),
                       static_cast<int8_t>(dy7 >= 0x40 ? dy7 - 0x80 : dy7)};
}

// dx must lie in -128..127 and dy in -64..63; the font data is built with
// this, so a value out of range would wrap into the neighbouring field.
constexpr uint16_t encode_stroke_step(bool pen, int dx, int dy)
{
    return static_cast<uint16_t>((pen ? 0x8000 : 0) | ((dy & 0x7F) << 8) | (dx & 0xFF));
}

} // namespace vuv::text
