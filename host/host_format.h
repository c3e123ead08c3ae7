// Small helpers every host tool shares: how a word is printed, which of a
// slot's parameters a caller supplies, and a slot's call signature.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/slot_catalogue.h"
#include "vuv/values.h"

namespace vuv::host {

// Four upper-case hex digits, no prefix.
std::string hex4(uint16_t v);
// Bytes as hex digits, two a byte ("41C100").
std::string hex_bytes(const std::vector<uint8_t>& bytes);
// Bytes as a script's "..." literal that reads back as the same bytes:
// \" and \\ escaped, control and non-ASCII bytes as \xHH.
std::string script_literal(const std::vector<uint8_t>& bytes);

// True for the parameters the caller gives (words and input buffers); the
// host supplies the output pointers itself.
bool caller_supplies(param_kind k);
bool is_buffer(param_kind k);
std::vector<const param_desc*> input_params(const slot_signature& sig);
// How many there are (input_params(sig).size(), with nothing built).
size_t input_count(const slot_signature& sig);

// "drv_line takes 4 arguments (x1 y1 x2 y2), got 3"
std::string wrong_count(const slot_signature& sig, size_t got);
// The same for any call: `optional` of the `want` parameters may be left
// out; `names` lists them as the caller writes them.
std::string wrong_count(const std::string& what, size_t want, size_t optional, const std::string& names, size_t got);

// "WHAT: SHOWN is outside LO..HI": a number out of its range, as the user
// wrote it.
std::string outside_range(const std::string& what, const std::string& shown, long long lo, long long hi);
// The same for a 16-bit word, -32768..65535 (-1 and 65535 are one word).
std::string outside_word(const std::string& what, long long v);

// A word of user input as an error message may quote it: at most `limit`
// bytes, control and non-ASCII bytes written as \xHH, and "... (N bytes)"
// when it was cut.
std::string excerpt(std::string_view word, size_t limit = 32);

// Edit distance, for suggesting the nearest name.
size_t edit_distance(std::string_view a, std::string_view b);

// The (up to three) candidates nearest to `word`, nearest first, leaving
// out those too far to be a slip of the keyboard.
std::vector<std::string> nearest(std::string_view word, const std::vector<std::string>& candidates);
// "; did you mean drv_line?" for those names, or "" when there are none.
std::string did_you_mean(const std::vector<std::string>& names);
// "unknown slot drv_lin; did you mean drv_line?", suggesting slots only.
std::string unknown_slot(std::string_view name);

} // namespace vuv::host
