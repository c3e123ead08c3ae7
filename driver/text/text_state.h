// Records of the text subsystem.
#pragma once
#include <cstdint>

namespace vuv::text {

struct text_state {
    // The driver's own copy of a C string, length-prefixed: byte 0 is the
    // count, bytes 1.. the characters. It keeps the last string copied into
    // it until the next copy.
    uint8_t buffer[256] = {};
    // Set by the escape string; makes the next stroked character take its
    // symbol from the second set. Cleared by every other sized-text call.
    uint8_t symbol_set_flag = 0;
};

} // namespace vuv::text
