// The stroke font: every glyph as a list of relative pen steps.
//
// Units are font units, x to the right and y downward, starting from the
// character's reference point, the left end of its base line. Capitals,
// digits and most signs fit the box x 0..4, y -7..0; small letters have an
// x-height of 4 with ascenders to -7 (i, j and t to -6) and descenders to
// +2. Round shapes are cut at the corners by 1-unit diagonals, so the glyphs
// stay crisp when the size multiplies every step. A dot is a stroke one unit
// long, drawn on the column of its stem, so it stays solid and centred at
// every size (a square outline would open into a hollow box beside the
// stem); the dots of . : ; share the column of the comma's head. A printable glyph ends with a move to the next reference point
// (8, 0) -- the comma and semicolon to (9, 0) -- so the advance lives in the
// data and the text walker never adds spacing itself.
// Symbols stop where their last stroke ends instead.
//
// D(dx, dy) draws, M(dx, dy) moves; END closes a list. The index is computed
// at compile time by counting lists, so a list can grow or shrink without
// anyone recounting offsets by hand.
#include "driver/text/fonts.h"

namespace vuv::text {

// Deliberately neither constexpr nor defined: reaching it makes the font's
// constant initialisation fail, so a step that cannot be encoded stops the
// build instead of becoming a wrong word.
void unencodable_stroke_step();

namespace {

constexpr uint16_t step(bool pen, int dx, int dy)
{
    if (dx < -128 || dx > 127 || dy < -64 || dy > 63)
        unencodable_stroke_step();
    // A move by (0, 0) would read as the end of the list.
    if (!pen && dx == 0 && dy == 0)
        unencodable_stroke_step();
    return encode_stroke_step(pen, dx, dy);
}

constexpr uint16_t D(int dx, int dy) { return step(true, dx, dy); }
constexpr uint16_t M(int dx, int dy) { return step(false, dx, dy); }
enum : uint16_t { END = stroke_end };

} // namespace

constexpr uint16_t stroke_steps[] = {
    // Symbols on the control codes 0x00..0x15. They have no advance of their
    // own: the pen stays where the last stroke ends, and the next character
    // starts from there.
    // 0x00: closed right triangle: base 8 along the base line, upright side 3 at the left; ends at
    //     (0, 0)
    D(8, 0), D(-8, -3), D(0, 3), END,
    // 0x01: closed right triangle: base 8 along the base line, upright side 3 at the right; ends
    //     at (0, 0)
    D(8, 0), D(0, -3), D(-8, 3), END,
    // 0x02: open > chevron 8 wide, 6 high, with its centre line; ends at (8, -3)
    D(8, -3), D(-8, -3), M(0, 3), D(8, 0), END,
    // 0x03: open < chevron 8 wide, 6 high, with its centre line; ends at (0, -3)
    M(8, 0), D(-8, -3), D(8, -3), M(0, 3), D(-8, 0), END,
    // 0x04: < and > chevrons 2 apart, joined by one centre line 18 long; ends at (0, -3)
    M(8, 0), D(-8, -3), D(8, -3), M(2, 0), D(8, 3), D(-8, 3), M(8, -3), D(-18, 0), END,
    // 0x05: open > chevron 8 wide, 6 high; ends at (0, -6)
    D(8, -3), D(-8, -3), END,
    // 0x06: open < chevron 8 wide, 6 high; ends at (8, -6)
    M(8, 0), D(-8, -3), D(8, -3), END,
    // 0x07: X, 6 by 6; ends at (6, 0)
    D(6, -6), M(-6, 0), D(6, 6), END,
    // 0x08: arch (upside-down U), 4 wide, 6 high; ends at (4, 0)
    D(0, -5), D(1, -1), D(2, 0), D(1, 1), D(0, 5), END,
    // 0x09: closed triangle pointing down, top side 6; ends at (0, -6)
    M(0, -6), D(6, 0), D(-3, 6), D(-3, -6), END,
    // 0x0A: closed triangle pointing right, left side 6; ends at (0, 0)
    D(0, -6), D(6, 3), D(-6, 3), END,
    // 0x0B: closed triangle pointing left, right side 6; ends at (0, -3)
    M(0, -3), D(6, -3), D(0, 6), D(-6, -3), END,
    // 0x0C: line along the base, diamond 6 by 6 above it, and the diamond's horizontal diagonal;
    //     ends at (6, -3)
    D(6, 0), M(-3, 0), D(-3, -3), D(3, -3), D(3, 3), D(-3, 3), M(-3, -3), D(6, 0), END,
    // 0x0D: line along the top, the diamond, and its horizontal diagonal; ends at (6, -3)
    M(0, -6), D(6, 0), M(-3, 6), D(-3, -3), D(3, -3), D(3, 3), D(-3, 3), M(-3, -3), D(6, 0),
    END,
    // 0x0E: diamond 6 by 6 (corners at (3,0), (0,-3), (3,-6), (6,-3)); ends at (3, 0)
    M(3, 0), D(-3, -3), D(3, -3), D(3, 3), D(-3, 3), END,
    // 0x0F: line along the top and the diamond; ends at (3, 0)
    M(0, -6), D(6, 0), M(-3, 6), D(-3, -3), D(3, -3), D(3, 3), D(-3, 3), END,
    // 0x10: line along the base and the diamond; ends at (3, 0)
    D(6, 0), M(-3, 0), D(-3, -3), D(3, -3), D(3, 3), D(-3, 3), END,
    // 0x11: line along the top and down the right side; ends at (6, 0)
    M(0, -6), D(6, 0), D(0, 6), END,
    // 0x12: two interlocking L shapes, 8 wide, 6 high, offset by 2; ends at (10, -6)
    D(8, 0), D(0, -6), M(-6, 6), D(0, -6), D(8, 0), END,
    // 0x13: square pulse: 6 low, 6 up, 6 high, 6 down, 6 low; ends at (18, 0)
    D(6, 0), D(0, -6), D(6, 0), D(0, 6), D(6, 0), END,
    // 0x14: arrow pointing right: shaft 10, closed head 4 long, 4 wide; ends at (10, 0)
    D(10, 0), D(-4, -2), D(0, 4), D(4, -2), END,
    // 0x15: arrow pointing left: shaft 10, closed head 4 long, 4 wide; ends at (0, 0)
    M(10, 0), D(-10, 0), D(4, -2), D(0, 4), D(-4, -2), END,

    // The empty glyph: only the advance. Codes 0x16..0x1F, the space and the
    // unused end of the symbol set all point here.
    // empty
    M(8, 0), END,

    // Printable characters 0x21..0x7F; each ends on the next reference point.
    // 0x21 '!': stem and dot
    M(2, -7), D(0, 4), M(0, 2), D(0, 1), M(6, 0), END,
    // 0x22 '"': two ticks
    M(1, -7), D(0, 2), M(2, -2), D(0, 2), M(5, 5), END,
    // 0x23 '#': two uprights, two bars
    M(1, -6), D(0, 5), M(2, 0), D(0, -5), M(1, 1), D(-4, 0), M(0, 3), D(4, 0), M(4, 2), END,
    // 0x24 '$': S shape crossed by an upright
    M(4, -6), D(-3, 0), D(-1, 1), D(1, 1), D(2, 0), D(1, 1), D(0, 1), D(-1, 1), D(-3, 0),
    M(2, -6), D(0, 7), M(6, 0), END,
    // 0x25 '%': slash between two rings, each a diamond clear of the slash
    D(4, -7), M(-3, 0), D(1, 1), D(-1, 1), D(-1, -1), D(1, -1), M(2, 5), D(1, 1), D(-1, 1),
    D(-1, -1), D(1, -1), M(5, 2), END,
    // 0x26 '&': one stroke: leg, top loop, bowl, tail
    M(4, 0), D(-3, -4), D(-1, -1), D(0, -1), D(1, -1), D(1, 0), D(1, 1), D(0, 1), D(-3, 3),
    D(0, 1), D(1, 1), D(1, 0), D(2, -2), M(4, 2), END,
    // 0x27 '\'': tick
    M(2, -7), D(0, 2), M(6, 5), END,
    // 0x28 '(': bracket
    M(3, -7), D(-2, 2), D(0, 3), D(2, 2), M(5, 0), END,
    // 0x29 ')': bracket
    M(1, -7), D(2, 2), D(0, 3), D(-2, 2), M(7, 0), END,
    // 0x2A '*': three bars through (2,-4)
    M(2, -6), D(0, 4), M(-2, -3), D(4, 2), M(-4, 0), D(4, -2), M(4, 5), END,
    // 0x2B '+': bars through (2,-3)
    M(0, -3), D(4, 0), M(-2, -2), D(0, 4), M(6, 1), END,
    // 0x2C ',': head and tail below the line
    M(2, 0), D(2, -2), D(0, 2), D(-2, 2), M(7, -2), END,
    // 0x2D '-': bar
    M(0, -3), D(4, 0), M(4, 3), END,
    // 0x2E '.': dot, on the column of the comma's head
    M(3, -1), D(0, 1), M(5, 0), END,
    // 0x2F '/': one stroke corner to corner
    D(4, -7), M(4, 7), END,
    // 0x30 '0': ring and slash, one stroke
    M(0, -1), D(0, -5), D(1, -1), D(2, 0), D(1, 1), D(0, 5), D(-1, 1), D(-2, 0), D(-1, -1),
    D(4, -5), M(4, 6), END,
    // 0x31 '1': foot, stem and flag
    M(1, 0), D(2, 0), M(-1, 0), D(0, -7), D(-1, 1), M(7, 6), END,
    // 0x32 '2'
    M(0, -6), D(1, -1), D(2, 0), D(1, 1), D(0, 2), D(-4, 4), D(4, 0), M(4, 0), END,
    // 0x33 '3'
    M(0, -6), D(1, -1), D(2, 0), D(1, 1), D(0, 1), D(-1, 1), D(-2, 0), M(2, 0), D(1, 1),
    D(0, 2), D(-1, 1), D(-2, 0), D(-1, -1), M(8, 1), END,
    // 0x34 '4'
    M(3, 0), D(0, -7), D(-3, 5), D(4, 0), M(4, 2), END,
    // 0x35 '5'
    M(4, -7), D(-4, 0), D(0, 3), D(3, 0), D(1, 1), D(0, 2), D(-1, 1), D(-2, 0), D(-1, -1),
    M(8, 1), END,
    // 0x36 '6'
    M(4, -6), D(-1, -1), D(-2, 0), D(-1, 1), D(0, 5), D(1, 1), D(2, 0), D(1, -1), D(0, -2),
    D(-1, -1), D(-2, 0), D(-1, 1), M(8, 3), END,
    // 0x37 '7'
    M(0, -7), D(4, 0), D(0, 1), D(-2, 4), D(0, 2), M(6, 0), END,
    // 0x38 '8': one stroke, a figure of eight
    M(1, -4), D(-1, -1), D(0, -1), D(1, -1), D(2, 0), D(1, 1), D(0, 1), D(-1, 1), D(-2, 0),
    D(-1, 1), D(0, 2), D(1, 1), D(2, 0), D(1, -1), D(0, -2), D(-1, -1), M(5, 4), END,
    // 0x39 '9'
    M(0, -1), D(1, 1), D(2, 0), D(1, -1), D(0, -5), D(-1, -1), D(-2, 0), D(-1, 1), D(0, 2),
    D(1, 1), D(2, 0), D(1, -1), M(4, 4), END,
    // 0x3A ':': the semicolon's upper dot over the period
    M(3, -4), D(0, 1), M(0, 2), D(0, 1), M(5, 0), END,
    // 0x3B ';': comma and the colon's upper dot
    M(2, 0), D(2, -2), D(0, 2), D(-2, 2), M(1, -6), D(0, 1), M(6, 3), END,
    // 0x3C '<'
    M(4, -6), D(-4, 3), D(4, 3), M(4, 0), END,
    // 0x3D '='
    M(0, -4), D(4, 0), M(-4, 2), D(4, 0), M(4, 2), END,
    // 0x3E '>'
    M(0, -6), D(4, 3), D(-4, 3), M(8, 0), END,
    // 0x3F '?': hook and dot
    M(0, -6), D(1, -1), D(2, 0), D(1, 1), D(0, 1), D(-2, 2), M(0, 2), D(0, 1), M(6, 0), END,
    // 0x40 '@': ring open at the bottom right, square inside
    M(4, 0), D(-3, 0), D(-1, -1), D(0, -5), D(1, -1), D(2, 0), D(1, 1), D(0, 4), D(-2, 0),
    D(0, -2), D(2, 0), M(4, 4), END,
    // 0x41 'A': the pattern for the rest: rounded corners cut by 1-unit diagonals
    D(0, -6), D(1, -1), D(2, 0), D(1, 1), D(0, 6), M(0, -3), D(-4, 0), M(8, 3), END,
    // 0x42 'B'
    D(0, -7), D(3, 0), D(1, 1), D(0, 1), D(-1, 1), D(-3, 0), M(3, 0), D(1, 1), D(0, 2),
    D(-1, 1), D(-3, 0), M(8, 0), END,
    // 0x43 'C'
    M(4, -6), D(-1, -1), D(-2, 0), D(-1, 1), D(0, 5), D(1, 1), D(2, 0), D(1, -1), M(4, 1), END,
    // 0x44 'D'
    D(0, -7), D(3, 0), D(1, 1), D(0, 5), D(-1, 1), D(-3, 0), M(8, 0), END,
    // 0x45 'E'
    M(4, -7), D(-4, 0), D(0, 7), D(4, 0), M(-4, -4), D(3, 0), M(5, 4), END,
    // 0x46 'F'
    M(4, -7), D(-4, 0), D(0, 7), M(0, -4), D(3, 0), M(5, 4), END,
    // 0x47 'G'
    M(4, -6), D(-1, -1), D(-2, 0), D(-1, 1), D(0, 5), D(1, 1), D(2, 0), D(1, -1), D(0, -2),
    D(-2, 0), M(6, 3), END,
    // 0x48 'H'
    D(0, -7), M(0, 3), D(4, 0), M(0, -3), D(0, 7), M(4, 0), END,
    // 0x49 'I'
    M(1, 0), D(2, 0), M(-1, 0), D(0, -7), M(-1, 0), D(2, 0), M(5, 7), END,
    // 0x4A 'J'
    M(2, -7), D(2, 0), D(0, 6), D(-1, 1), D(-2, 0), D(-1, -1), M(8, 1), END,
    // 0x4B 'K'
    D(0, -7), M(4, 0), D(-4, 4), M(1, -1), D(3, 4), M(4, 0), END,
    // 0x4C 'L'
    M(0, -7), D(0, 7), D(4, 0), M(4, 0), END,
    // 0x4D 'M'
    D(0, -7), D(2, 4), D(2, -4), D(0, 7), M(4, 0), END,
    // 0x4E 'N'
    D(0, -7), D(4, 7), D(0, -7), M(4, 7), END,
    // 0x4F 'O'
    M(0, -1), D(0, -5), D(1, -1), D(2, 0), D(1, 1), D(0, 5), D(-1, 1), D(-2, 0), D(-1, -1),
    M(8, 1), END,
    // 0x50 'P'
    D(0, -7), D(3, 0), D(1, 1), D(0, 2), D(-1, 1), D(-3, 0), M(8, 3), END,
    // 0x51 'Q': ring and tail
    M(0, -1), D(0, -5), D(1, -1), D(2, 0), D(1, 1), D(0, 5), D(-1, 1), D(-2, 0), D(-1, -1),
    M(2, -1), D(2, 2), M(4, 0), END,
    // 0x52 'R'
    D(0, -7), D(3, 0), D(1, 1), D(0, 2), D(-1, 1), D(-3, 0), M(2, 0), D(2, 3), M(4, 0), END,
    // 0x53 'S'
    M(4, -6), D(-1, -1), D(-2, 0), D(-1, 1), D(0, 1), D(1, 1), D(2, 0), D(1, 1), D(0, 2),
    D(-1, 1), D(-2, 0), D(-1, -1), M(8, 1), END,
    // 0x54 'T'
    M(0, -7), D(4, 0), M(-2, 0), D(0, 7), M(6, 0), END,
    // 0x55 'U'
    M(0, -7), D(0, 6), D(1, 1), D(2, 0), D(1, -1), D(0, -6), M(4, 7), END,
    // 0x56 'V'
    M(0, -7), D(2, 7), D(2, -7), M(4, 7), END,
    // 0x57 'W'
    M(0, -7), D(1, 7), D(1, -4), D(1, 4), D(1, -7), M(4, 7), END,
    // 0x58 'X'
    D(4, -7), M(-4, 0), D(4, 7), M(4, 0), END,
    // 0x59 'Y'
    M(0, -7), D(2, 3), D(2, -3), M(-2, 3), D(0, 4), M(6, 0), END,
    // 0x5A 'Z'
    M(0, -7), D(4, 0), D(-4, 7), D(4, 0), M(4, 0), END,
    // 0x5B '['
    M(3, -7), D(-2, 0), D(0, 7), D(2, 0), M(5, 0), END,
    // 0x5C '\\'
    M(0, -7), D(4, 7), M(4, 0), END,
    // 0x5D ']'
    M(1, -7), D(2, 0), D(0, 7), D(-2, 0), M(7, 0), END,
    // 0x5E '^'
    M(0, -5), D(2, -2), D(2, 2), M(4, 5), END,
    // 0x5F '_': the full advance along the base line
    D(8, 0), END,
    // 0x60 '`'
    M(1, -7), D(2, 2), M(5, 5), END,
    // 0x61 'a'
    M(0, -3), D(1, -1), D(2, 0), D(1, 1), D(0, 3), M(0, -2), D(-3, 0), D(-1, 1), D(1, 1),
    D(2, 0), D(1, -1), M(4, 1), END,
    // 0x62 'b'
    M(0, -7), D(0, 7), D(3, 0), D(1, -1), D(0, -2), D(-1, -1), D(-2, 0), D(-1, 1), M(8, 3), END,
    // 0x63 'c'
    M(4, -3), D(-1, -1), D(-2, 0), D(-1, 1), D(0, 2), D(1, 1), D(2, 0), D(1, -1), M(4, 1), END,
    // 0x64 'd'
    M(4, -7), D(0, 7), D(-3, 0), D(-1, -1), D(0, -2), D(1, -1), D(2, 0), D(1, 1), M(4, 3), END,
    // 0x65 'e'
    M(0, -2), D(4, 0), D(0, -1), D(-1, -1), D(-2, 0), D(-1, 1), D(0, 2), D(1, 1), D(3, 0),
    M(4, 0), END,
    // 0x66 'f'
    M(1, 0), D(0, -6), D(1, -1), D(1, 0), D(1, 1), M(-4, 2), D(3, 0), M(5, 4), END,
    // 0x67 'g'
    M(4, -4), D(0, 5), D(-1, 1), D(-2, 0), D(-1, -1), M(4, -2), D(-1, 1), D(-2, 0), D(-1, -1),
    D(0, -2), D(1, -1), D(2, 0), D(1, 1), M(4, 3), END,
    // 0x68 'h'
    M(0, -7), D(0, 7), M(0, -3), D(1, -1), D(2, 0), D(1, 1), D(0, 3), M(4, 0), END,
    // 0x69 'i'
    M(2, 0), D(0, -4), M(0, -2), D(0, 1), M(6, 5), END,
    // 0x6A 'j'
    M(3, -4), D(0, 5), D(-1, 1), D(-1, 0), D(-1, -1), M(3, -7), D(0, 1), M(5, 5), END,
    // 0x6B 'k'
    M(0, -7), D(0, 7), M(3, -4), D(-3, 3), M(1, -1), D(2, 2), M(5, 0), END,
    // 0x6C 'l'
    M(1, -7), D(1, 0), D(0, 6), D(1, 1), M(5, 0), END,
    // 0x6D 'm'
    M(0, -4), D(0, 4), M(0, -3), D(1, -1), D(1, 1), D(0, 3), M(0, -3), D(1, -1), D(1, 1),
    D(0, 3), M(4, 0), END,
    // 0x6E 'n'
    M(0, -4), D(0, 4), M(0, -3), D(1, -1), D(2, 0), D(1, 1), D(0, 3), M(4, 0), END,
    // 0x6F 'o'
    M(0, -1), D(0, -2), D(1, -1), D(2, 0), D(1, 1), D(0, 2), D(-1, 1), D(-2, 0), D(-1, -1),
    M(8, 1), END,
    // 0x70 'p'
    M(0, -4), D(0, 6), M(0, -5), D(1, -1), D(2, 0), D(1, 1), D(0, 2), D(-1, 1), D(-3, 0),
    M(8, 0), END,
    // 0x71 'q'
    M(4, -4), D(0, 6), M(0, -5), D(-1, -1), D(-2, 0), D(-1, 1), D(0, 2), D(1, 1), D(3, 0),
    M(4, 0), END,
    // 0x72 'r'
    M(0, -4), D(0, 4), M(0, -3), D(1, -1), D(2, 0), D(1, 1), M(4, 3), END,
    // 0x73 's'
    M(4, -3), D(-1, -1), D(-2, 0), D(-1, 1), D(1, 1), D(2, 0), D(1, 1), D(-1, 1), D(-2, 0),
    D(-1, -1), M(8, 1), END,
    // 0x74 't'
    M(1, -6), D(0, 5), D(1, 1), D(1, 0), D(1, -1), M(-4, -3), D(3, 0), M(5, 4), END,
    // 0x75 'u'
    M(0, -4), D(0, 3), D(1, 1), D(2, 0), D(1, -1), M(0, -3), D(0, 4), M(4, 0), END,
    // 0x76 'v'
    M(0, -4), D(2, 4), D(2, -4), M(4, 4), END,
    // 0x77 'w'
    M(0, -4), D(1, 4), D(1, -3), D(1, 3), D(1, -4), M(4, 4), END,
    // 0x78 'x'
    D(4, -4), M(-4, 0), D(4, 4), M(4, 0), END,
    // 0x79 'y'
    M(0, -4), D(2, 4), M(2, -4), D(-3, 6), M(7, -2), END,
    // 0x7A 'z'
    M(0, -4), D(4, 0), D(-4, 4), D(4, 0), M(4, 0), END,
    // 0x7B '{'
    M(3, -7), D(-1, 1), D(0, 1), D(-1, 1), D(1, 1), D(0, 2), D(1, 1), M(5, 0), END,
    // 0x7C '|'
    M(2, -7), D(0, 7), M(6, 0), END,
    // 0x7D '}'
    M(1, -7), D(1, 1), D(0, 1), D(1, 1), D(-1, 1), D(0, 2), D(-1, 1), M(7, 0), END,
    // 0x7E '~': a full-width wave, steep at its ends, above the minus
    M(0, -3), D(1, -2), D(2, 2), D(1, -2), M(4, 5), END,
    // 0x7F block: square spiral
    D(6, 0), D(0, -7), D(-6, 0), D(0, 5), D(4, 0), D(0, -3), D(-2, 0), D(0, 1), M(6, 4), END,

    // The symbol set, reached through the escape: larger forms of the
    // symbols above, then five mathematical signs.
    // 0x80: larger 0x00; ends at (0, 0)
    D(12, 0), D(-12, -6), D(0, 6), END,
    // 0x81: larger 0x01; ends at (0, 0)
    D(12, 0), D(0, -6), D(-12, 6), END,
    // 0x82: larger 0x02; ends at (12, -4)
    D(12, -4), D(-12, -4), M(0, 4), D(12, 0), END,
    // 0x83: larger 0x03; ends at (0, -4)
    M(12, 0), D(-12, -4), D(12, -4), M(0, 4), D(-12, 0), END,
    // 0x84: larger 0x04; ends at (0, -4)
    M(12, 0), D(-12, -4), D(12, -4), M(2, 0), D(12, 4), D(-12, 4), M(12, -4), D(-26, 0), END,
    // 0x85: larger 0x05; ends at (0, -8)
    D(12, -4), D(-12, -4), END,
    // 0x86: larger 0x06; ends at (12, -8)
    M(12, 0), D(-12, -4), D(12, -4), END,
    // 0x87: larger 0x07; ends at (8, 0)
    D(8, -8), M(-8, 0), D(8, 8), END,
    // 0x88: larger 0x08; ends at (6, 0)
    D(0, -6), D(2, -2), D(2, 0), D(2, 2), D(0, 6), END,
    // 0x89: larger 0x09; ends at (0, -8)
    M(0, -8), D(8, 0), D(-4, 8), D(-4, -8), END,
    // 0x8A: larger 0x0A; ends at (0, 0)
    D(0, -8), D(8, 4), D(-8, 4), END,
    // 0x8B: larger 0x0B; ends at (0, -4)
    M(0, -4), D(8, -4), D(0, 8), D(-8, -4), END,
    // 0x8C: larger 0x0C; ends at (8, -4)
    D(8, 0), M(-4, 0), D(-4, -4), D(4, -4), D(4, 4), D(-4, 4), M(-4, -4), D(8, 0), END,
    // 0x8D: larger 0x0D; ends at (8, -4)
    M(0, -8), D(8, 0), M(-4, 8), D(-4, -4), D(4, -4), D(4, 4), D(-4, 4), M(-4, -4), D(8, 0),
    END,
    // 0x8E: larger 0x0E; ends at (4, 0)
    M(4, 0), D(-4, -4), D(4, -4), D(4, 4), D(-4, 4), END,
    // 0x8F: larger 0x0F; ends at (4, 0)
    M(0, -8), D(8, 0), M(-4, 8), D(-4, -4), D(4, -4), D(4, 4), D(-4, 4), END,
    // 0x90: larger 0x10; ends at (4, 0)
    D(8, 0), M(-4, 0), D(-4, -4), D(4, -4), D(4, 4), D(-4, 4), END,
    // 0x91: larger 0x11; ends at (8, 0)
    M(0, -8), D(8, 0), D(0, 8), END,
    // 0x92: larger 0x12; ends at (16, -8)
    D(12, 0), D(0, -8), M(-8, 8), D(0, -8), D(12, 0), END,
    // 0x93: larger 0x13; ends at (24, 0)
    D(8, 0), D(0, -8), D(8, 0), D(0, 8), D(8, 0), END,
    // 0x94: larger 0x14; ends at (12, 0)
    D(12, 0), D(-6, -2), D(0, 4), D(6, -2), END,
    // 0x95: larger 0x15; ends at (0, 0)
    M(12, 0), D(-12, 0), D(6, -2), D(0, 4), D(-6, -2), END,
    // 0x96: less-than-or-equal sign, 4 wide, 6 high; ends at (4, -6)
    M(0, -1), D(4, 0), M(0, -1), D(-4, -2), D(4, -2), END,
    // 0x97: greater-than-or-equal sign, 4 wide, 6 high; ends at (0, -6)
    M(0, -1), D(4, 0), M(-4, -1), D(4, -2), D(-4, -2), END,
    // 0x98: not-equal sign: two bars 6 long crossed by a slash; ends at (1, 0)
    M(0, -2), D(6, 0), M(0, -2), D(-6, 0), M(5, -2), D(-4, 6), END,
    // 0x99: capital sigma, 7 wide, 6 high, with end strokes; ends at (7, -5)
    M(7, -1), D(0, 1), D(-7, 0), D(3, -3), D(-3, -3), D(7, 0), D(0, 1), END,
    // 0x9A: pi: top bar 7 long on two legs; ends at (5, 0)
    M(2, 0), D(0, -6), M(-2, 0), D(7, 0), D(-2, 0), D(0, 6), END,
};

constexpr uint16_t stroke_steps_words = sizeof stroke_steps / sizeof stroke_steps[0];

namespace {

// Lists in the order they appear above.
enum : int {
    control_symbols = 0,                     // codes 0x00..0x15
    empty_glyph = control_symbols + 0x16,    // shared by every entry without a shape
    printable = empty_glyph + 1,             // codes 0x21..0x7F
    symbol_set = printable + (0x80 - 0x21),  // entries 0x80..0x9A
    list_count = symbol_set + (0x9B - 0x80),
};

constexpr int list_of_entry(int entry)
{
    if (entry < 0x16)
        return control_symbols + entry;
    if (entry <= 0x20)
        return empty_glyph;
    if (entry < 0x80)
        return printable + (entry - 0x21);
    if (entry < 0x9B)
        return symbol_set + (entry - 0x80);
    return empty_glyph;
}

constexpr int count_lists()
{
    int lists = 0;
    for (int w = 0; w < stroke_steps_words; ++w)
        if (stroke_steps[w] == END)
            ++lists;
    return lists;
}

static_assert(stroke_steps[stroke_steps_words - 1] == END, "the last list must be closed");
static_assert(count_lists() == list_count, "a glyph list is missing, doubled or not closed");

constexpr uint16_t list_start(int list)
{
    int w = 0;
    for (int seen = 0; seen < list; ++w)
        if (stroke_steps[w] == END)
            ++seen;
    return static_cast<uint16_t>(w);
}

constexpr uint16_t at(int entry) { return list_start(list_of_entry(entry)); }

} // namespace

constexpr uint16_t stroke_font_index[160] = {
    at(0x00), at(0x01), at(0x02), at(0x03), at(0x04), at(0x05), at(0x06), at(0x07),
    at(0x08), at(0x09), at(0x0A), at(0x0B), at(0x0C), at(0x0D), at(0x0E), at(0x0F),
    at(0x10), at(0x11), at(0x12), at(0x13), at(0x14), at(0x15), at(0x16), at(0x17),
    at(0x18), at(0x19), at(0x1A), at(0x1B), at(0x1C), at(0x1D), at(0x1E), at(0x1F),
    at(0x20), at(0x21), at(0x22), at(0x23), at(0x24), at(0x25), at(0x26), at(0x27),
    at(0x28), at(0x29), at(0x2A), at(0x2B), at(0x2C), at(0x2D), at(0x2E), at(0x2F),
    at(0x30), at(0x31), at(0x32), at(0x33), at(0x34), at(0x35), at(0x36), at(0x37),
    at(0x38), at(0x39), at(0x3A), at(0x3B), at(0x3C), at(0x3D), at(0x3E), at(0x3F),
    at(0x40), at(0x41), at(0x42), at(0x43), at(0x44), at(0x45), at(0x46), at(0x47),
    at(0x48), at(0x49), at(0x4A), at(0x4B), at(0x4C), at(0x4D), at(0x4E), at(0x4F),
    at(0x50), at(0x51), at(0x52), at(0x53), at(0x54), at(0x55), at(0x56), at(0x57),
    at(0x58), at(0x59), at(0x5A), at(0x5B), at(0x5C), at(0x5D), at(0x5E), at(0x5F),
    at(0x60), at(0x61), at(0x62), at(0x63), at(0x64), at(0x65), at(0x66), at(0x67),
    at(0x68), at(0x69), at(0x6A), at(0x6B), at(0x6C), at(0x6D), at(0x6E), at(0x6F),
    at(0x70), at(0x71), at(0x72), at(0x73), at(0x74), at(0x75), at(0x76), at(0x77),
    at(0x78), at(0x79), at(0x7A), at(0x7B), at(0x7C), at(0x7D), at(0x7E), at(0x7F),
    at(0x80), at(0x81), at(0x82), at(0x83), at(0x84), at(0x85), at(0x86), at(0x87),
    at(0x88), at(0x89), at(0x8A), at(0x8B), at(0x8C), at(0x8D), at(0x8E), at(0x8F),
    at(0x90), at(0x91), at(0x92), at(0x93), at(0x94), at(0x95), at(0x96), at(0x97),
    at(0x98), at(0x99), at(0x9A), at(0x9B), at(0x9C), at(0x9D), at(0x9E), at(0x9F),
};

} // namespace vuv::text
