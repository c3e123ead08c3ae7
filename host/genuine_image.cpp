/*
 * Holds the genuine driver's MZ file as a compiled-in byte table and hands it out together with
 * the layout figures of its link.
 */
#include "host/genuine_image.h"

#include <iterator>

#include "genuine_layout.h"

namespace vuv::host {
namespace {

const uint8_t file_bytes[] = {
#include "genuine_image_bytes.inc"
};

} // namespace

const std::vector<uint8_t>& genuine_image() {
    // Built on the first call and kept from then on, so callers may hold the reference.
    static const std::vector<uint8_t> bytes(std::begin(file_bytes), std::end(file_bytes));
    return bytes;
}

const genuine_layout& genuine_image_layout() {
    namespace g = vuv::frame::genuine_link;
    // The values go by position and must follow the member order of genuine_layout.
    static const genuine_layout layout{g::code_bytes,     g::constants_bytes,     g::variables_bytes,
                                       g::bss_bytes,      g::stack_bytes,         g::data_paragraph,
                                       g::data_bytes,     g::resident_paragraphs, g::table_offset,
                                       g::module_bytes,   g::min_extra_paragraphs, g::relocation_count,
                                       static_cast<uint16_t>(g::data_bytes - g::stack_bytes)};
    return layout;
}

} // namespace vuv::host
