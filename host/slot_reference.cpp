/*
 * Produces the help texts: an entry for a slot or a host command, a list of both, a table of the
 * stroke font's symbols, and the names closest to a mistyped one. What is said of a slot is joined
 * by its number from two tables, the signature in slot_catalogue() and the prose in docs().
 * slot_entry() pairs their parameter lists by position, so both must keep the same order and
 * length. Host commands are described in script_runner's command table and only read here. The
 * tables are built on first use and stay constant, so the functions can be called in any order.
 */
#include "host/slot_reference.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "host/host_format.h"
#include "host/script.h"

namespace vuv::host {

namespace {

// Argument texts that several slots share, written once.
const char* const world_x1 = "x of the first point, world units (signed, -32768..32767)";
// The four point texts serve slots 19, 23, 28 and 41, so their wording has to hold for bold,
// dashed, plain and thick lines alike.
const char* const world_y1 = "y of the first point, world units (signed; larger y lies lower on the screen)";
const char* const world_x2 = "x of the second point, world units (signed)";
const char* const world_y2 = "y of the second point, world units (signed)";
// Shared by the relative line and text slots and drv_move_rel. As an example of the wrap, a
// position of 32760 moved by 10 becomes -32766.
const char* const rel_dx = "x move from the current position, world units (signed; sums wrap at 16 bits)";
const char* const rel_dy = "y move from the current position, world units (signed; sums wrap at 16 bits)";
// Used by the clear, fill and invert slots, so the wording has to suit all three. Both edges
// belong to the rectangle: x from 100 to 300 is 201 units wide, and x1 = x2 still leaves a width
// of one unit.
const char* const rect_x1 = "left edge, world units (signed); x1 > x2 draws nothing";
const char* const rect_y1 = "top edge, world units (signed); y1 > y2 draws nothing";
const char* const rect_x2 = "right edge, world units, inclusive";
const char* const rect_y2 = "bottom edge, world units, inclusive";
const char* const text_x = "x of the text's reference point, world units: the left end of its base line";
// The reference point is at the bottom of the text, not at its top: cell text at y = 200 covers
// rows 193 to 200 when world units and pixels coincide.
const char* const text_y = "y of the reference point, world units: the base line (cell text: the cell's bottom row)";
// The value is an index, not a count, which is why 0 still allows one character and -1 is needed
// for none. With the 20 of the examples up to 21 characters may be read, and "Hello" ends after 5
// at its NUL.
const char* const max_index =
    "highest index of the string that may be read (signed): max_index + 1 characters at most, never "
    "more than 255; the string also ends at its first NUL (-1 or less takes none)";
// The backslashes are doubled so that the help shows \x80 as it is typed in a script; a single one
// would be an escape of the C++ literal itself. The limit of 255 is the largest count that the
// length byte can hold.
const char* const lstr = "the text (\"...\"); the host adds the length byte, 0..255 characters. A character "
                         "with bit 7 set (\\x80..\\xFF) gets an overline; codes below 0x20 draw no glyph";
// The terminator makes the difference from the text above: a NUL inside this string ends it, while
// a length-prefixed string goes on to the count in its first byte.
const char* const cstr = "the text (\"...\"); the host adds the NUL. A character with bit 7 set gets an "
                         "overline; codes below 0x20 draw no glyph";
// In bytes(00 FF) the 00 is the length byte, so the FF lies just beyond an empty string.
// drv_sized_text_rel shares this text, and its own description adds that the escape has no meaning
// there.
const char* const sized_lstr =
    "the text (\"...\"); the host adds the length byte. Codes 0x00..0x15 are drawing symbols; bytes(00 FF) (an "
    "empty string followed by 0xFF) is the escape: it draws nothing, and the next sized-text call takes its "
    "first character, when below 0x20, from the second symbol set (larger symbols; 0x16..0x1A there: <= >= != "
    "sigma pi)";
const char* const sized_cstr =
    "the text (\"...\"); the host adds the NUL. Codes 0x00..0x15 are drawing symbols; after the escape (given "
    "to drv_sized_text) the first character below 0x20 comes from the second symbol set";
// At size 3 and divisor 1, capitals are 21 units high and each character advances 24, so "Hello"
// takes 120 units. The last sentence limits the size to 255 either way: 128 x 255 is 32640, while
// 128 x 256 is 32768 and no longer fits a signed word.
const char* const size =
    "world units per font unit (signed): capitals are 7 units high and characters advance 8 units. 1 at "
    "divisor 1 draws in 8 x 8 cells; a negative size stacks the characters downward (vertical text, 10 units "
    "apart); 0 draws nothing. Keep 128 x |size| within 32767";
const char* const open_buffer = "output: the work buffer's segment, when the buffer exists";
// Serves drv_open and drv_alloc. The values are not in order of size: 0 asks for the widest table
// and 1 for none. After `drv_open 4`, drv_set_scale 4 is within what was agreed and drv_set_scale
// 5 is outside it.
const char* const open_max_divisor =
    "largest scale divisor the session will use (unsigned 0..65535): 1 = no scale table; 0 = a table that "
    "serves every divisor; otherwise a table for divisors up to this value. A later drv_set_scale above it "
    "(or any but 1 with no table) is outside what the host may ask: this driver still takes the divisor and "
    "divides where the table cannot answer, another build may not (vuv run --warn says so)";
// Only drv_open uses this text. drv_alloc does not probe the board and so has a shorter one
// without the 10. Code 8 can come from the scale table or from the work buffer, so by itself it
// does not tell which of the two was refused.
const char* const open_status =
    "output: 0 success, 8 the scale table was refused, a DOS error code when the work buffer was refused (8 not "
    "enough memory, 7 memory chain damaged), 10 no board answered";
// The OR sets the lowest bit: 8 becomes 9, while 15 stays 15 and reaches 7 units to each side of
// the centre line.
const char* const thick_width =
    "width, world units; made odd (w OR 1), half of it on each side of the centre line; meant to be positive";
// Only the low byte counts, so 0x0100 is an outline like 0. Of the filled styles 2 alone has round
// ends; 1 and 3 both give square ones.
const char* const thick_style =
    "low byte: 0 outline of the band, 2 filled with round ends, any other value filled with square ends";
// The shape is no ellipse when the radii differ. With rx 120 and ry 60 it is 240 units wide and
// 120 high: two half circles of radius 60 joined by straight sides 120 units long.
const char* const oval_rx = "half the width, world units (unsigned); 0 draws nothing. rx > ry: a horizontal "
                            "obround (stadium), rx < ry: a vertical one, rx = ry: a circle";
const char* const oval_ry = "half the height, world units (unsigned); 0 draws nothing";
const char* const oval_fill = "low byte: 0 outline, any other value filled";
// The two column texts describe opposite roundings, so the saved area can be wider than asked.
// With x1 = x2 = 13 the left edge goes down to column 8 and the right edge up to 15, one whole
// byte.
const char* const pixel_x1 = "left column, pixels (0..max_x); rounded down to a whole byte of 8 pixels";
const char* const pixel_y1 = "top row, pixels";
const char* const pixel_x2 = "right column, pixels, inclusive (x1 <= x2); rounded up to the end of its byte";
const char* const pixel_y2 = "bottom row, pixels, inclusive (y1 <= y2)";

// Keyed by slot number; params follow the catalogue's parameter order.
const std::map<unsigned, slot_doc>& docs() {
    // Each entry holds the description, one text for each catalogue parameter, the line that the
    // call prints (nullptr when it prints nothing) and an example. Host-supplied parameters need
    // their text too, as drv_open's buffer and status show. Neighbouring literals are joined with
    // nothing between them, so a piece that ends between two words must carry the space itself. If
    // a number were entered twice, the map would keep the first entry and drop the second without
    // a sign.
    static const std::map<unsigned, slot_doc> table = {
        {0, {"Opens a drawing session: takes the scale table and the 32,896-byte work buffer from the top of the "
             "largest free DOS block, probes the board through its ZOZAVEV$ device, records the BIOS video mode, "
             "switches the board to graphics and clears every plane. Sets the scale divisor to 1, drawing mode 0 "
             "(set) and the identity colour map; colour and plane mask stay. On an open session it allocates "
             "nothing and answers status 0. A failed open still needs drv_close.",
             {open_buffer, open_max_divisor, open_status}, "drv_open: status=S buffer=0xSSSS", "drv_open 4"}},
        {1, {"Ends the session: returns the board to text, sets the BIOS video mode recorded at the open and "
             "gives the scale table and the work buffer back to DOS. The drawing state (window, offset, colour, "
             "position) survives. On a closed session it only releases what drv_alloc took.",
             {}, nullptr, "drv_close"}},
        {2, {"Takes the scale table and the work buffer as drv_open does, without probing the board or "
             "touching the display; sets drawing mode 0 and the identity colour map. The cursor and screen "
             "areas need a full drv_open.",
             {open_buffer, open_max_divisor, "output: 0 success, 8 the scale table was refused, a DOS error "
                                             "code when the work buffer was refused"},
             "drv_alloc: status=S buffer=0xSSSS", "drv_alloc 1"}},
        {3, {"Gives the scale table and the work buffer back to DOS; the display and the open session stay as "
             "they are (drv_close ends the session).",
             {}, nullptr, "drv_free"}},
        {4, {"Returns the far pointer of the work buffer (offset 0), or 0:0 when there is none. A band captured "
             "by drv_capture_band lies at its start.",
             {}, "drv_get_work_buffer: ptr=SSSS:0000", "drv_get_work_buffer"}},
        {5, {"Draws the device description and the version text in the 8 x 8 cell font on pixel rows 21 to 28 "
             "from column 0 (to column 543), in the current colour and mode. Window, offset, scale and "
             "position play no part.",
             {}, nullptr, "drv_show_banner"}},
        {6, {"Reports the last pixel column and row of the screen: the board's width - 1 and height - 1, or "
             "1599 and 1279 while no board has answered.",
             {"output: the last pixel column", "output: the last pixel row"}, "drv_get_extent: max_x=X max_y=Y",
             "drv_get_extent"}},
        {7, {"Returns the current colour, after the colour map; 15 before any drv_set_color.", {},
             "drv_get_color: color=C", "drv_get_color"}},
        {8, {"Sets the colour of the drawing that follows. A colour chooses bit planes: 0 touches none (only "
             "drv_clear_rect clears pixels), 1..8 touch plane 0 alone (pixel value 8 on a clear background), "
             "9..15 the planes of their own value. In mode 0 the planes are added to what is there. After "
             "drv_set_xor_all every colour but 0 becomes 15.",
             {"colour 0..15; only the low byte counts, and a low byte above 15 changes nothing"}, nullptr,
             "drv_set_color 12"}},
        {9, {"Returns the scale divisor (world units per pixel).", {}, "drv_get_scale: divisor=D",
             "drv_get_scale"}},
        {10, {"Sets the scale divisor: a world distance u from the window's minimum lands u / divisor pixels "
              "from the screen offset. The scale table is rebuilt when the divisor changes to a value other "
              "than 1 and other than the one it was built for. Needs a session opened with max_divisor at "
              "least this value (or 0); past the table (none after drv_open 1, or a larger divisor) this "
              "driver still draws at the divisor, dividing where the table cannot answer, but a host must not "
              "count on it (vuv run --warn names it). Cell text draws only at divisor 1; wide lines are bold only up to 2.",
              {"world units per pixel (unsigned): 1 = no scaling; up to the session's max_divisor. While it is "
               "not 1 the window's width and height must stay within the table: the screen's larger "
               "dimension x divisor world units, or 32767 when that is more"},
              nullptr, "drv_set_scale 2"}},
        {11, {"Sets the clip window in world units; all four edges belong to it. Every drawing call clips "
              "against it, and its minimum corner lands on the screen offset. Stored as given, with no check: "
              "xmin > xmax or ymin > ymax draws nothing. The window starts as the single point 0 0 0 0, so set "
              "it before drawing.",
              {"left edge, world units (signed, -32768..32767)", "top edge, world units (signed)",
               "right edge, world units, inclusive", "bottom edge, world units, inclusive"},
              nullptr, "drv_set_window 0 0 1599 1279"}},
        {12, {"Sets the screen offset in pixels, added after scaling: the window's minimum corner lands on "
              "pixel (x, y). Nothing is clipped to the screen's edges.",
              {"pixel column of the window's minimum corner (0..65535, sums wrap)",
               "pixel row of the window's minimum corner"},
              nullptr, "drv_set_offset 100 50"}},
        {13, {"Hides the cursor if it is shown, then, when show is not 0, shows it at world point (x, y) in the "
              "style of drv_set_cursor_style: the arrow (a 15-row bitmap of value 15 with a 0 outline, its hot "
              "spot top left, what lies under it saved) or the cross-hair (two 1-pixel bars drawn by "
              "inverting). Leaves drawing mode 0 (the cross-hair also plane mask 0x0F). Other drawing calls do "
              "not hide it. Needs an open session.",
              {"low byte 0 hides the cursor; any other value shows it at (x, y)",
               "world x of the arrow's hot spot or the cross-hair's centre",
               "world y of the arrow's hot spot or the cross-hair's centre"},
              nullptr, "drv_cursor 1 200 150"}},
        {14, {"Hides the cursor, then sets its style and the cross-hair's arm; does not show it again.",
              {"low byte 0: the arrow with save-under (the initial style); any other value: the cross-hair",
               "length of each cross-hair arm from the centre, world units (signed; initially 10; 0 draws no "
               "bars)"},
              nullptr, "drv_set_cursor_style 1 20"}},
        {15, {"Copies colour, scale divisor, current position, window and offset into the one saved copy. "
              "Plane mask, drawing mode and colour map are not saved.",
              {}, nullptr, "drv_save_state"}},
        {16, {"Restores the saved copy: the colour through the colour map now in force, the divisor (rebuilding "
              "the scale table when needed), position, window and offset. Before any drv_save_state it gives "
              "colour 15, divisor 1 and zeros elsewhere.",
              {}, nullptr, "drv_restore_state"}},
        {17, {"Draws a thick arc, filled: the part of the ring from radius r to r + w - 1 (w made odd first) "
              "between the two rays from the centre through A and through B. The arc must lie in one half of "
              "the circle, right (x >= cx) or left (x <= cx): rays in opposite halves draw nothing, so draw a "
              "larger arc or a full ring in pieces. Rows are clipped lines in the current colour; the position "
              "ends at the right end of the last row drawn. Needs the work buffer.",
              {"centre x, world units (signed)", "centre y, world units (signed)",
               "x of a point on the first ray; only its direction from the centre counts",
               "y of a point on the first ray", "x of a point on the second ray", "y of a point on the second ray",
               "inner radius, world units; 0 or less draws nothing",
               "width of the ring, world units; made odd (w OR 1)"},
              nullptr, "drv_arc 400 300 400 200 400 400 60 21"}},
        {18, {"Does nothing: a reserved place in the table that takes three words.",
              {"ignored", "ignored", "ignored"}, nullptr, "drv_reserved_18 0 0 0"}},
        {19, {"Draws a bold line from (x1, y1) to (x2, y2): at divisors up to 2 three one-pixel lines side by "
              "side (three pixels wide across the major axis), at larger divisors a plain line. Each stroke is "
              "clipped on its own. The position ends at (x2, y2).",
              {world_x1, world_y1, world_x2, world_y2}, nullptr, "drv_wide_line 100 100 500 300"}},
        {20, {"Draws a bold line, as drv_wide_line, from the current position by (dx, dy).",
              {rel_dx, rel_dy}, nullptr, "drv_wide_line_rel 300 0"}},
        {21, {"Draws a circle (rx = ry) or an obround, two half circles of radius min(rx, ry) joined by "
              "straight sides, centred on (x, y), outlined or filled, clipped to the window. The position ends "
              "at the centre for an outline; a filled shape leaves it where its last row or band ended.",
              {"centre x, world units (signed)", "centre y, world units (signed)", oval_rx, oval_ry, oval_fill},
              nullptr, "drv_oval 400 300 120 60 0"}},
        {22, {"Draws an oval, as drv_oval, centred on the current position + (dx, dy).",
              {"centre's x move from the current position, world units", "centre's y move, world units",
               oval_rx, oval_ry, oval_fill},
              nullptr, "drv_oval_rel 0 0 50 50 1"}},
        {23, {"Draws a dashed line from (x1, y1) to (x2, y2), four pixels on and four off. The dashes are fixed "
              "to the screen's columns (pixels with x mod 8 below 4 are drawn); a vertical line counts its rows "
              "from its upper end instead. The position ends at (x2, y2).",
              {world_x1, world_y1, world_x2, world_y2}, nullptr, "drv_dashed_line 100 100 500 100"}},
        {24, {"Draws a dashed line from the current position by (dx, dy).", {rel_dx, rel_dy}, nullptr,
              "drv_dashed_line_rel 0 200"}},
        {25, {"Covers the clip window with a grid of single dots in the current colour, the first dot at the "
              "window's minimum corner. The grid is laid out in pixels: the step is spacing / divisor pixels.",
              {"distance between dots, world units (unsigned); larger than the window gives one dot; a step "
               "of 0 pixels puts every dot on the first"},
              nullptr, "drv_dot_grid 20"}},
        {26, {"Draws a dot grid as drv_dot_grid, its first dot moved into the window by the phase.",
              {"distance between dots, world units (unsigned)",
               "x distance of the first dot from the window's left edge, world units (0 or more)",
               "y distance of the first dot from the window's top edge, world units (0 or more)"},
              nullptr, "drv_dot_grid_ex 20 5 5"}},
        {27, {"Plots a pattern of points in the current colour: the list's first pair is the origin (absolute "
              "world x y), each further pair an offset from that origin (not from the point before). The pair "
              "0 0 ends the list early. The position is left as it was.",
              {"number of pairs to read, the origin included (signed, up to 8190): 1 or less plots the origin alone",
               "the point list: words(x y dx1 dy1 dx2 dy2 ...), signed 16-bit words"},
              nullptr, "drv_point_pattern 3 words(100 100 4 0 0 4)"}},
        {28, {"Draws a solid line from (x1, y1) to (x2, y2), both ends included, clipped to the window. The "
              "position ends at (x2, y2) whether or not anything was visible.",
              {world_x1, world_y1, world_x2, world_y2}, nullptr, "drv_line 100 100 500 300"}},
        {29, {"Draws a solid line from the current position by (dx, dy) and moves the position to its end.",
              {rel_dx, rel_dy}, nullptr, "drv_line_rel 200 100"}},
        {30, {"Sets the current position, the start of relative calls and raster images.",
              {"world x (signed)", "world y (signed)"}, nullptr, "drv_move_to 100 100"}},
        {31, {"Moves the current position by (dx, dy); the sums wrap at 16 bits.", {rel_dx, rel_dy},
              nullptr, "drv_move_rel 10 -10"}},
        {32, {"Draws a one-bit image with its top-left pixel at the current position + (rel_x, rel_y), which "
              "becomes the new position; set bits in the current colour and mode, clear bits transparent. One "
              "image pixel is one screen pixel at every divisor. Clipped at the window's top and bottom by rows "
              "and at its sides by whole bytes. With an orientation other than 0 the image is turned in the "
              "work buffer first, and rows and row_bytes describe the turned image: after a quarter turn or a "
              "diagonal mirror (1, 3, 5, 7) rows = src_max_x + 1 and row_bytes = (src_max_y >> 3) + 1; after a half turn or a "
              "mirror (2, 4, 6) rows = src_max_y + 1 and row_bytes = (src_max_x >> 3) + 1.",
              {"the image: bytes(...), rows from the top, pixel 0 of a byte in bit 7; with an orientation, "
               "(src_max_y + 1) rows of (src_max_x >> 3) + 1 bytes",
               "rows of the drawn image (after the orientation)", "bytes per row of the drawn image",
               "x move of the current position to the image's corner, world units (signed)",
               "y move of the current position, world units (signed)",
               "source width - 1 in pixels (used only when orientation is not 0)",
               "source height - 1 in rows (used only when orientation is not 0)",
               "low byte: 0 as it is, 1 turned 90 degrees anticlockwise, 2 turned 180, 3 turned 90 clockwise, "
               "4 mirrored left to right, 5 mirrored about the main diagonal, 6 mirrored top to bottom, 7 "
               "mirrored about the other diagonal"},
              nullptr, "drv_raster_image bytes(F0 F0 0F 0F) 4 1 0 0 7 3 0"}},
        {33, {"Sets the position to (x, y) and, at divisor 1 only, draws the string in 8 x 8 character cells: "
              "cell i covers columns x + 8i .. x + 8i + 7 and rows y - 7 .. y. A cell is drawn only when it "
              "lies in the window with one column to spare on the right; one cut by the left edge is skipped, "
              "one cut by the right edge ends the string.",
              {max_index, cstr, text_x, text_y}, nullptr, "drv_text_cstr 20 \"Hello\" 100 200"}},
        {34, {"Moves the position by (dx, dy) and draws the string there, as drv_text_cstr.",
              {max_index, cstr, rel_dx, rel_dy}, nullptr, "drv_text_cstr_rel 20 \"Hello\" 0 20"}},
        {35, {"Sets the position to (x, y) and draws the string at the given size with the stroke font (or in "
              "cells at size 1 and divisor 1). Strokes are clipped lines, so text is cut by the window stroke "
              "by stroke and follows the divisor. The position stays at (x, y).",
              {max_index, sized_cstr, text_x, text_y, size}, nullptr,
              "drv_sized_text_cstr 20 \"Hello\" 100 200 3"}},
        {36, {"Moves the position by (dx, dy) and draws sized text there, as drv_sized_text_cstr.",
              {max_index, sized_cstr, rel_dx, rel_dy, size}, nullptr, "drv_sized_text_cstr_rel 20 \"Hi\" 0 40 2"}},
        {37, {"Sets the position to (x, y) and draws the string in 8 x 8 character cells, at divisor 1 only: "
              "cell i covers columns x + 8i .. x + 8i + 7 and rows y - 7 .. y. A cell is drawn only when it "
              "lies in the window with one column to spare on the right; one cut by the left edge is skipped, "
              "one cut by the right edge ends the string.",
              {lstr, text_x, text_y}, nullptr, "drv_text \"Hello\" 100 200"}},
        {38, {"Moves the position by (dx, dy) and draws the string there in character cells.",
              {lstr, rel_dx, rel_dy}, nullptr, "drv_text_rel \"Hello\" 0 20"}},
        {39, {"Draws the string at (x, y) at the given size with the stroke font, or in character cells at size "
              "1 and divisor 1 (a lone symbol code or space is still stroked). Strokes are clipped lines: text "
              "is cut by the window stroke by stroke and follows the divisor. The position ends at (x, y). The "
              "escape string bytes(00 FF) changes nothing but the next call's first symbol.",
              {sized_lstr, text_x, text_y, size}, nullptr, "drv_sized_text \"Hello\" 100 200 3"}},
        {40, {"Moves the position by (dx, dy) and draws sized text there; the escape has no meaning here.",
              {sized_lstr, rel_dx, rel_dy, size}, nullptr, "drv_sized_text_rel \"Hi\" 0 40 2"}},
        {41, {"Draws a line of the given width from (x1, y1) to (x2, y2): the band swept by the centre line "
              "widened by half the width on each side, outlined or filled, optionally with round ends. Clipped "
              "to the window and scaled like everything else; keep the length within 16,384 world units. The "
              "position ends at (x2, y2).",
              {world_x1, world_y1, world_x2, world_y2, thick_width, thick_style}, nullptr,
              "drv_thick_line 100 100 500 300 15 2"}},
        {42, {"Draws a thick line, as drv_thick_line, from the current position by (dx, dy).",
              {rel_dx, rel_dy, thick_width, thick_style}, nullptr, "drv_thick_line_rel 300 0 9 1"}},
        {43, {"Clears every plane bit inside the rectangle to 0, whatever the colour. Leaves drawing mode 0; a "
              "rectangle one pixel wide also leaves plane mask 0x0F, so set the colour again.",
              {rect_x1, rect_y1, rect_x2, rect_y2}, nullptr, "drv_clear_rect 120 120 200 200"}},
        {44, {"Fills the rectangle in the current colour and drawing mode.",
              {rect_x1, rect_y1, rect_x2, rect_y2}, nullptr, "drv_fill_rect 100 100 300 200"}},
        {45, {"Inverts every bit of all four planes inside the rectangle (value v becomes 15 - v). Leaves drawing "
              "mode 0 and plane mask 0x0F, so set the colour again.",
              {rect_x1, rect_y1, rect_x2, rect_y2}, nullptr, "drv_invert_rect 100 100 300 200"}},
        {46, {"XOR drawing: every colour but 0 inverts all four planes from now on, so drawing the same thing "
              "twice restores the screen. The current colour is left as it was until the next drv_set_color.",
              {}, nullptr, "drv_set_xor_all"}},
        {47, {"Normal drawing: mode 0 (set) and the identity colour map. Colour and plane mask stay until the "
              "next drv_set_color.",
              {}, nullptr, "drv_set_normal_mode"}},
        {48, {"XOR mode with the identity colour map: each colour inverts its own planes. Colour and plane "
              "mask stay as they are.",
              {}, nullptr, "drv_set_xor_mode"}},
        {49, {"Saves a rectangle of the screen, in pixels (window, offset and scale play no part), in whole "
              "bytes of 8 pixels and at most 4096 bytes per plane, replacing any area saved before. Leaves "
              "drawing mode 0. Needs an open session.",
              {pixel_x1, pixel_y1, pixel_x2, pixel_y2}, nullptr, "drv_save_area 0 0 255 63"}},
        {50, {"Writes the saved area back where it came from, once; a second call does nothing. Leaves drawing "
              "mode 0.",
              {}, nullptr, "drv_restore_area"}},
        {51, {"Reads rows of the screen back for a hard copy: one bit a pixel, set where any plane is set, "
              "row_count rows of pitch bytes at the start of the work buffer; rows below the screen are 0. "
              "Leaves drawing mode 0. Needs the work buffer.",
              {"first screen row (unsigned)",
               "number of rows (unsigned): row_count x pitch bytes must fit the 32,896-byte work buffer; at "
               "200 bytes a row, up to 81 rows leave a saved screen area alone, up to 163 the arrow's "
               "save-under",
               "output: the band record (offset, segment, pitch)"},
              "drv_capture_band: offset=0 segment=0xSSSS pitch=200", "drv_capture_band 0 16"}},
    };
    // Handing out a reference matters: find_slot_doc() returns pointers into this map, and they
    // would dangle if they led into a temporary copy.
    return table;
}

// The titles head the sections of help_overview().
const char* group_title(slot_group g) {
    // There is no default case, so a compiler that checks switches over enums can report a new
    // slot_group that has no title yet.
    switch (g) {
    case slot_group::session: return "Session";
    case slot_group::state: return "Drawing state";
    case slot_group::lines: return "Lines, arcs, ovals, grids";
    case slot_group::text: return "Text";
    case slot_group::areas: return "Rectangles, images, cursor";
    case slot_group::readback: return "Saving and reading the screen";
    }
    // Reached only by a value that none of the cases covers; the section would then have an empty
    // title.
    return "";
}

// Each note that is not empty starts with a space, because slot_entry() appends it straight to the
// argument's text before wrapping. Without the space it would stick to the last word.
const char* kind_note(param_kind k) {
    switch (k) {
    case param_kind::word: return "";
    case param_kind::lstr_ptr: return " [text buffer]";
    case param_kind::cstr_ptr: return " [text buffer]";
    case param_kind::data_ptr: return " [buffer]";
    // Covers the three output kinds, and any kind added later unless it gets a case of its own.
    default: return " [supplied by the host]";
    }
}

// Wraps `text` at `width` columns, every line after the first indented.
std::string wrap(const std::string& text, size_t width, const std::string& indent) {
    // Reading word by word drops the original spacing: runs of spaces and any line breaks in
    // `text` come out as single spaces or as new breaks.
    std::istringstream words(text);
    std::string word, out, line;
    while (words >> word) {
        // The 1 is the space before the word. At width 10, "aaaa bbbb cccc" breaks after "bbbb": 4
        // + 1 + 4 = 9 fits, 9 + 1 + 4 = 14 does not. A word longer than the width is not split;
        // the test for an empty line keeps it from leaving a blank line before it.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            // The indent goes into `out` and not into `line`, so `width` counts the text alone and
            // a caller has to allow for the indent itself.
            out += line + "\n" + indent;
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    // The last line has no line break of its own, so callers add one. An empty text gives an empty
    // string.
    return out + line;
}

// Builds the full help entry: signature, description, arguments, printed result, stack size and
// example. `s` and `d` must belong to the same slot, which help_entry() ensures by looking up the
// doc with the signature's number.
std::string slot_entry(const slot_signature& s, const slot_doc& d) {
    std::ostringstream o;
    // With the indent of 2, a width of 76 ends lines at column 78 at the latest, unless a single
    // word is longer.
    o << script_signature(s) << "\n\n  " << wrap(d.does, 76, "  ") << "\n";
    if (!s.params.empty()) {
        o << "\nArguments:\n";
        size_t w = 0;
        // The longest name sets the column where all the texts start. For drv_open that is
        // max_divisor with 11 letters.
        for (const param_desc& p : s.params) w = std::max(w, std::string(p.name).size());
        for (size_t i = 0; i < s.params.size(); ++i) {
            const std::string name = s.params[i].name;
            // The subtraction cannot go below zero, since w is the maximum of these lengths. Two
            // spaces in front and two behind make the text start after w + 4 columns, and a width
            // of 74 - w ends it at 78 again: for drv_open that is 15 columns and then 63 of text.
            // The width is unsigned, so the sum holds only for names of up to 74 letters. A slot
            // with fewer texts than parameters makes at() throw rather than read past the end.
            o << "  " << name << std::string(w - name.size() + 2, ' ')
              << wrap(std::string(d.params.at(i)) + kind_note(s.params[i].kind), 74 - w, std::string(w + 4, ' '))
              << "\n";
        }
    }
    // The null test is needed because streaming a null character pointer is undefined.
    o << "\nPrints: " << (d.prints ? d.prints : "nothing") << "\n";
    // words() counts stack words, not arguments: drv_text has three parameters but shows 4
    // argument words, as its string is a far pointer. Only a count of exactly 1 drops the plural,
    // so a slot without parameters shows "0 argument words".
    o << "Slot " << s.number << ", " << s.words() << " argument word" << (s.words() == 1 ? "" : "s") << " on the stack.\n";
    o << "Example:\n  " << d.example << "\n";
    return o.str();
}

} // namespace

// Returns a pointer into the constant table, valid for the rest of the run, or nullptr for a
// number without an entry. Both callers here test for that.
const slot_doc* find_slot_doc(unsigned number) {
    const auto& t = docs();
    const auto it = t.find(number);
    return it == t.end() ? nullptr : &it->second;
}

// Gives the line as a script would write it, the slot's name and then its parameter names in push
// order.
std::string script_signature(const slot_signature& s) {
    std::string out = s.name;
    for (const param_desc& p : s.params) {
        // A parameter that the caller does not supply has no place in a script line. The example
        // `drv_open 4` gives a value for max_divisor alone, although the slot takes three
        // parameters.
        if (caller_supplies(p.kind)) out += std::string(" ") + p.name;
    }
    return out;
}

// The list is made on the first call and then kept, in the order of the command table, which is
// also the order in which the help shows the commands.
const std::vector<host_command_doc>& host_command_docs() {
    static const std::vector<host_command_doc> list = [] {
        std::vector<host_command_doc> l;
        // The entry is named by words() and not by c.name. help_entry() relies on this when it
        // matches the beginning of a command of several words.
        for (const command_def& c : script_runner::command_table()) l.push_back({c.words(), c.usage(), c.does, c.example});
        return l;
    }();
    return list;
}

// Lists the slots by group and then the host commands, one signature or usage line each, without
// descriptions.
std::string help_overview() {
    std::ostringstream o;
    o << "Slots (arguments in push order; `vuv help NAME` for one):\n";
    // This list sets the order of the sections. A new slot_group has to be added here as well, or
    // its slots would be missing from the overview.
    for (slot_group g : {slot_group::session, slot_group::state, slot_group::lines, slot_group::text,
                         slot_group::areas, slot_group::readback}) {
        o << "\n" << group_title(g) << ":\n";
        // The whole catalogue is gone through once for each group, so the slots keep their number
        // order within a section.
        for (const slot_signature& s : slot_catalogue()) {
            const slot_doc* d = find_slot_doc(s.number);
            // A slot without a doc is left out, since help_entry() would have no slot entry to
            // show for its name.
            if (d != nullptr && s.group == g) o << "  " << script_signature(s) << "\n";
        }
    }
    o << "\nHost commands:\n";
    for (const host_command_doc& c : host_command_docs()) o << "  " << c.usage << "\n";
    // The escapes are written twice over: four backslashes in the source print as two, which is
    // what a script writer types for one.
    o << "\nNumbers are decimal or 0x hex and may be negative; buffers are \"text\" (escapes \\\\ \\\" \\n \\r "
         "\\t \\xHH),\nbytes(41 C1 00) or words(1 2 -3). `#` starts a comment.\n";
    return o.str();
}

// The stroke font's drawing symbols, codes 0x00..0x15 (docs/symbols.png
// shows them, drawn by examples/symbols.vuv).
std::string symbols_table() {
    // The position in this array is the symbol's code, so a name inserted in the middle would
    // shift all that follow. The 22 names fill codes 0x00 to 0x15; the "\x14" in the heading below
    // is entry 20, the arrow pointing right.
    static const char* const names[] = {
        "right triangle, upright side at the left", "right triangle, upright side at the right",
        "> chevron with its centre line",           "< chevron with its centre line",
        "< and > chevrons joined by a centre line", "> chevron",
        "< chevron",                                "X",
        "arch (upside-down U)",                     "triangle pointing down",
        "triangle pointing right",                  "triangle pointing left",
        "diamond on a base line, with its diagonal", "diamond under a top line, with its diagonal",
        "diamond",                                  "diamond under a top line",
        "diamond on a base line",                   "line along the top and down the right side",
        "two interlocking L shapes",                "square pulse",
        "arrow pointing right",                     "arrow pointing left",
    };
    std::ostringstream o;
    o << "Drawing symbols of the stroke font (sized text; write the code as \\xHH, e.g. \"\\x14\"):\n";
    // The bound comes from the array itself, so it follows the number of names; the code range
    // written in the closing text does not.
    for (size_t k = 0; k < std::size(names); ++k) o << "  0x" << hex(k, 2) << "  " << names[k] << "\n";
    o << "After the escape bytes(00 FF), the next string's first character below 0x20 is drawn from the second\n"
         "set: codes 0x00..0x15 larger, 0x16..0x1A the signs <= >= != sigma and pi.\n"
         "Picture: docs/symbols.png (vuv run --png docs/symbols.png --crop 0 0 784 320 examples/symbols.vuv).\n";
    return o.str();
}

// Tries the word "symbols" first, then a slot by name, then a slot by number, and last the host
// commands. The first three return at once, so a command of the same name would not be shown.
std::string help_entry(const std::string& name) {
    if (name == "symbols") return symbols_table();
    const slot_signature* s = find_slot_signature(name);
    // The test for one or two digits comes before std::stoul, which would throw on a word without
    // digits or on a number too large. "7" and "07" both find slot 7; "99" passes the test but
    // finds no slot, and the search goes on to the commands. Slots numbered from 100 would need a
    // longer limit.
    if (s == nullptr && !name.empty() && name.size() <= 2 && name.find_first_not_of("0123456789") == std::string::npos) {
        s = find_slot_signature(static_cast<unsigned>(std::stoul(name)));
    }
    if (s != nullptr) {
        // A slot without a doc does not end the search; it falls through to the host commands.
        if (const slot_doc* d = find_slot_doc(s->number)) {
            // The four sized-text slots get the symbol table appended, because their strings can
            // hold the symbol codes.
            return slot_entry(*s, *d) + (s->text == text_kind::sized ? "\n" + symbols_table() : std::string());
        }
    }
    std::ostringstream o;
    // All matching commands are collected, not just the first, so the first word of a family of
    // commands shows every member.
    for (const host_command_doc& c : host_command_docs()) {
        const std::string n = c.name;
        // rfind with position 0 looks only at the start of the string, which makes it a prefix
        // test. The added space keeps it to whole words: "ab" would match "ab cd" but not "abc".
        if (n != name && n.rfind(name + " ", 0) != 0) continue;
        // Puts a blank line between entries; the write position is above zero only when an earlier
        // entry has been written.
        if (o.tellp() > 0) o << "\n";
        o << c.usage << "\n\n  " << wrap(c.does, 76, "  ") << "\nExample:\n  " << c.example << "\n";
    }
    // An empty string means that nothing matched, so a caller can tell an unknown name from a
    // found one.
    return o.str();
}

// Gathers every name that help could be asked for and leaves the choice to nearest().
std::vector<std::string> nearest_names(const std::string& name) {
    std::vector<std::string> names;
    for (const slot_signature& s : slot_catalogue()) names.emplace_back(s.name);
    for (const command_def& c : script_runner::command_table()) names.emplace_back(c.name);
    // The commands go in a second time with their full words, so that a mistyped command of
    // several words is compared with the whole phrase as well as with its plain name. Nothing here
    // removes a text that both loops add.
    for (const command_def& c : script_runner::command_table()) names.push_back(c.words());
    return nearest(name, names);
}

} // namespace vuv::host
