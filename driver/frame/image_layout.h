// The layout of the driver image, computed from its contents. The image
// builder writes these bytes and driver_entry derives resident_paragraphs
// from the same layout, so the two can never disagree.
//
// Code segment (image offset 0):
//   0   E9 rel16           near jump to driver_entry
//   3   description_ptr    offset, segment (segment fixed up at load)
//   7   banner_text        one line, CR LF, '$'
//   ..  dispatch table     52 words (word aligned)
//   ..  gates              driver_entry, then slots 0..51, one stride each
// Data segment (paragraph aligned after the code):
//   device_description, version_text, device name, board record, cookie
#pragma once
#include <cstdint>

namespace vuv::frame::image_layout {

constexpr char banner_text[] =
    "VUV display driver V4.02 for the Radur Ivizivu VUV board. "
    "Copyright (c) 1991 Radur Ivizivu. All rights reserved.\r\n$";
constexpr char device_description[] = "Radur Ivizivu/VUV Ctrlr - Var. Res. 4 bit Mono";
constexpr char version_text[] = "   V4.02   12-FEB-91\r\n";
constexpr char device_name[] = "ZOZAVEV$";

constexpr uint16_t text_len(const char* s) {
    uint16_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}
constexpr uint16_t align(uint16_t v, uint16_t a) { return static_cast<uint16_t>((v + a - 1) / a * a); }

constexpr uint16_t gate_id_entry = 0xFFFF;
constexpr uint16_t gate_stride = 9;   // 0F 0B 'V' 'G' id16, then RETF n (CA n16) or CB + padding
constexpr unsigned slot_count = 52;

constexpr uint16_t jump_offset = 0;
constexpr uint16_t description_ptr_offset = 3;
constexpr uint16_t banner_offset = 7;
constexpr uint16_t banner_bytes = text_len(banner_text);          // through the '$'
constexpr uint16_t table_offset = align(banner_offset + banner_bytes, 2);
constexpr uint16_t entry_gate_offset = table_offset + 2 * slot_count;
constexpr uint16_t slot_gate_offset(unsigned k) {
    return static_cast<uint16_t>(entry_gate_offset + gate_stride * (k + 1));
}
constexpr uint16_t code_bytes = slot_gate_offset(slot_count);
constexpr uint16_t data_paragraph = align(code_bytes, 16) / 16;  // from the image start

// Offsets within the data segment.
constexpr uint16_t description_offset = 0;
constexpr uint16_t version_offset = description_offset + text_len(device_description) + 1;
constexpr uint16_t device_name_offset = version_offset + text_len(version_text) + 1;
constexpr uint16_t board_record_offset = align(device_name_offset + text_len(device_name) + 1, 2);
constexpr uint16_t board_record_bytes = 36;
// Word owned by the native runtime: which driver instance this loaded copy
// of the image is (0 in the file, so every fresh load starts afresh).
constexpr uint16_t runtime_cookie_offset = board_record_offset + board_record_bytes;
constexpr uint16_t data_bytes = runtime_cookie_offset + 2;

constexpr uint16_t image_bytes = data_paragraph * 16 + data_bytes;

// The rule: paragraphs from the image start to the data segment, plus the
// data segment's whole paragraphs, plus 2.
constexpr uint16_t resident_paragraphs_for(uint16_t data_distance) {
    return static_cast<uint16_t>(data_distance + data_bytes / 16 + 2);
}

// MZ file: 28-byte header plus one relocation entry, padded to 2 paragraphs.
constexpr uint16_t mz_header_paragraphs = 2;
constexpr uint32_t mz_file_bytes = mz_header_paragraphs * 16u + image_bytes;

} // namespace vuv::frame::image_layout
