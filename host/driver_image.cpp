#include "host/driver_image.h"

#include "driver/frame/dispatch.h"
#include "driver/frame/image_layout.h"

namespace vuv::host {
namespace {

namespace L = frame::image_layout;

struct writer {
    uint8_t* base;
    void byte(uint32_t at, uint8_t v) { base[at] = v; }
    void word(uint32_t at, uint16_t v) {
        base[at] = static_cast<uint8_t>(v);
        base[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    void text(uint32_t at, const char* s) {
        for (uint32_t i = 0; s[i] != 0; ++i) base[at + i] = static_cast<uint8_t>(s[i]);
    }
};

// A gate names the native routine; the return that follows it removes the
// routine's argument bytes, exactly as the real code's RETF n would.
void gate(writer& w, uint32_t at, uint16_t id, uint16_t arg_bytes) {
    w.byte(at + 0, 0x0F);
    w.byte(at + 1, 0x0B);
    w.byte(at + 2, 'V');
    w.byte(at + 3, 'G');
    w.word(at + 4, id);
    if (arg_bytes == 0) {
        w.byte(at + L::entry_return_at, 0xCB);     // RETF
        w.byte(at + 7, 0x90);
        w.byte(at + 8, 0x90);
    } else {
        w.byte(at + L::entry_return_at, 0xCA);     // RETF n
        w.word(at + 7, arg_bytes);
    }
}

} // namespace

std::vector<uint8_t> driver_image() {
    // The load module is as long as the genuine one and asks DOS for the
    // same paragraphs past it, so both builds get the same blocks.
    std::vector<uint8_t> out(L::mz_file_bytes, 0);
    writer hdr{out.data()};
    constexpr uint32_t file = L::mz_file_bytes;
    hdr.byte(0, 'M');
    hdr.byte(1, 'Z');
    hdr.word(2, static_cast<uint16_t>(file % 512));          // bytes in the last page
    hdr.word(4, static_cast<uint16_t>((file + 511) / 512));  // pages
    hdr.word(6, 1);                                          // relocation entries
    hdr.word(8, L::mz_header_paragraphs);
    hdr.word(10, L::min_extra_paragraphs);
    hdr.word(12, L::min_extra_paragraphs);
    hdr.word(14, L::data_paragraph);                         // SS
    hdr.word(16, L::data_bytes);                             // SP
    hdr.word(18, 0);                                         // checksum
    hdr.word(20, 0);                                         // IP: the near jump
    hdr.word(22, 0);                                         // CS
    hdr.word(24, 0x1C);                                      // relocation table
    hdr.word(26, 0);                                         // overlay
    // The one fix-up: the segment word of description_ptr.
    hdr.word(0x1C, L::description_ptr_offset + 2);
    hdr.word(0x1E, 0);

    writer w{out.data() + L::mz_header_paragraphs * 16};
    // Near jump to driver_entry's gate.
    w.byte(L::jump_offset, 0xE9);
    w.word(L::jump_offset + 1, static_cast<uint16_t>(L::entry_gate_offset - (L::jump_offset + 3)));
    // description_ptr: offset, then the data segment relative to the image.
    w.word(L::description_ptr_offset, L::description_offset);
    w.word(L::description_ptr_offset + 2, L::data_paragraph);
    w.text(L::banner_offset, L::banner_text);

    for (unsigned k = 0; k < L::slot_count; ++k) {
        w.word(L::table_offset + 2 * k, L::slot_gate_offset(k));
    }
    gate(w, L::entry_gate_offset, L::gate_id_entry, 4);
    for (unsigned k = 0; k < L::slot_count; ++k) {
        gate(w, L::slot_gate_offset(k), static_cast<uint16_t>(k),
             static_cast<uint16_t>(frame::slot_table[k].words * 2));
    }

    const uint32_t data = L::data_paragraph * 16u;
    w.text(data + L::description_offset, L::device_description);
    w.text(data + L::version_offset, L::version_text);
    w.text(data + L::device_name_offset, L::device_name);
    return out;
}

} // namespace vuv::host
