// The genuine driver image: the driver compiled for 16-bit real mode (a 386
// or later), as the MZ file a DOS host loads, and the layout its link gave.
#pragma once
#include <cstdint>
#include <vector>

namespace vuv::host {

// The MZ file's bytes.
const std::vector<uint8_t>& genuine_image();

struct genuine_layout {
    // Byte counts of what the image holds.
    uint16_t code = 0;        // head, table, entry stubs and the driver's code
    uint16_t constants = 0;   // fonts and tables (in the data segment)
    uint16_t data = 0;        // the data segment's fixed head and the driver's variables
    uint16_t bss = 0;         // zeroed variables (zeros in the file)
    uint16_t stack = 0;       // the private stack, past the load module
    uint16_t data_paragraph = 0;       // from the image start
    uint16_t data_segment_bytes = 0;   // data + constants + bss + stack
    uint16_t resident_paragraphs = 0;  // what driver_entry returns
    uint16_t table_offset = 0;         // of the dispatch table in the code segment
    uint32_t module_bytes = 0;         // load module in the file
    uint16_t min_extra_paragraphs = 0; // asked for past the load module
    uint16_t relocations = 0;
    uint16_t stack_base = 0;           // data-segment offset of the stack's lowest byte (top = data_segment_bytes)
};

const genuine_layout& genuine_image_layout();

} // namespace vuv::host
