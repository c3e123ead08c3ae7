// Loads an MZ driver image the way DOS would place a program: the load
// module copied to the start of a block, every relocation entry adjusted
// by the load segment.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "pc/machine.h"

namespace vuv::host {

struct mz_info {
    uint16_t header_paragraphs = 0;
    uint32_t module_bytes = 0;
    std::vector<std::pair<uint16_t, uint16_t>> relocations;   // (offset, segment)
    uint16_t entry_ip = 0, entry_cs = 0;
    uint16_t min_extra_paragraphs = 0;   // what the program needs past the load module
};

struct loaded_image {
    uint16_t segment = 0;        // load segment: image offset 0 is segment:0000
    uint16_t paragraphs = 0;     // size of the DOS block it occupies
    mz_info info;
};

class image_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

mz_info parse_mz(const std::vector<uint8_t>& file);
// Allocates a block (INT 21h 48h) for the load module and the extra
// paragraphs the header asks for, and loads the image into it.
loaded_image load_image(pc::machine& m, const std::vector<uint8_t>& file);

} // namespace vuv::host
