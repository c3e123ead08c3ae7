/*
 * Turns the bytes of an MZ executable into a program placed in the emulated machine's memory.
 * Parsing comes first and throws image_error on a malformed header or relocation, so such a file
 * is refused before a DOS block is requested or memory written. Loading then relies on the checked
 * sizes for its copy and fix-ups.
 */
#include "host/image_loader.h"

#include <string>

namespace vuv::host {
namespace {

uint16_t word_at(const std::vector<uint8_t>& f, size_t at) {
    if (at + 1 >= f.size()) throw image_error("image truncated at byte " + std::to_string(at));
    return static_cast<uint16_t>(f[at] | (f[at + 1] << 8));
}

} // namespace

mz_info parse_mz(const std::vector<uint8_t>& f) {
    if (f.size() < 28 || f[0] != 'M' || f[1] != 'Z') throw image_error("not an MZ executable");
    mz_info info;
    const uint16_t last_page = word_at(f, 2);
    const uint16_t pages = word_at(f, 4);
    const uint16_t relocs = word_at(f, 6);
    info.header_paragraphs = word_at(f, 8);
    info.min_extra_paragraphs = word_at(f, 10);
    info.entry_ip = word_at(f, 20);
    info.entry_cs = word_at(f, 22);
    const uint16_t reloc_table = word_at(f, 24);

    // The last page counts in full when its length field is 0: 3 pages with 100 bytes in the last
    // give 1536 - 512 + 100 = 1124 bytes.
    uint32_t file_bytes = pages * 512u;
    if (last_page != 0) file_bytes = file_bytes - 512u + last_page;
    const uint32_t header_bytes = info.header_paragraphs * 16u;
    if (pages == 0 || file_bytes > f.size() || header_bytes > file_bytes) {
        throw image_error("MZ header sizes do not match the file");
    }
    info.module_bytes = file_bytes - header_bytes;
    for (uint16_t i = 0; i < relocs; ++i) {
        const size_t at = reloc_table + 4u * i;
        info.relocations.emplace_back(word_at(f, at), word_at(f, at + 2));
    }
    // Each fix-up rewrites a whole word, so both its bytes must lie inside the load module.
    for (const auto& [off, seg] : info.relocations) {
        const uint32_t target = seg * 16u + off;
        if (target + 2 > info.module_bytes) throw image_error("relocation outside the load module");
    }
    return info;
}

loaded_image load_image(pc::machine& m, const std::vector<uint8_t>& file) {
    loaded_image img;
    img.info = parse_mz(file);
    // The module rounds up to whole 16-byte paragraphs: 1092 bytes take 69. The sum must fit the
    // 16-bit BX below.
    const uint32_t paragraphs = (img.info.module_bytes + 15) / 16 + img.info.min_extra_paragraphs;
    if (paragraphs > 0xFFFF) throw image_error("the image needs more than 1 MB");
    img.paragraphs = static_cast<uint16_t>(paragraphs);

    pc::int_regs r;
    r.ax = 0x4800;
    r.bx = img.paragraphs;
    m.dos.int21(r);
    if (r.carry) {
        throw image_error("DOS refused " + std::to_string(img.paragraphs) +
                          " paragraphs for the driver image (error " + std::to_string(r.ax) + ")");
    }
    // AX holds the block's segment only when carry is clear; otherwise it is the error code.
    img.segment = r.ax;

    const uint32_t header_bytes = img.info.header_paragraphs * 16u;
    for (uint32_t i = 0; i < img.info.module_bytes; ++i) {
        m.mem.write8(pc::memory::linear(img.segment, 0) + i, file[header_bytes + i]);
    }
    // Fix-ups as DOS applies them: add the load segment to each word named.
    for (const auto& [off, seg] : img.info.relocations) {
        // Relocation segments are relative to the module, so the load segment is needed to find
        // the word as well as to adjust it.
        const auto s = static_cast<uint16_t>(img.segment + seg);
        m.mem.write16(s, off, static_cast<uint16_t>(m.mem.read16(s, off) + img.segment));
    }
    return img;
}

} // namespace vuv::host
