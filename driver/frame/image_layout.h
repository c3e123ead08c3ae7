// The layout of the driver image. The head of the code segment and of the
// data segment is fixed here; where the data segment starts and how long
// it is come from the link of the real-mode driver, so the genuine image and
// the native build's gate image occupy exactly the same paragraphs.
//
// Code segment (image offset 0):
//   0   E9 rel16           near jump to driver_entry
//   3   description_ptr    offset, segment (segment fixed up at load)
//   7   banner_text        one line, CR LF, '$'
//   ..  dispatch table     52 words (word aligned)
//   ..  entry points       one stride each, the return at +6 (RETF n / RETF)
//   ..  (genuine image) the driver's code
// Data segment (paragraph aligned after the code):
//   device_description, version_text, device name, board record, then the
//   genuine driver's constants, data and stack (the gate image keeps the
//   native runtime's word there instead)
#pragma once
#include <cstdint>

#include "slot_list.h"

#if !defined(VUV_REAL_MODE) && !defined(VUV_LAYOUT_HEAD_ONLY)
// Written by the real-mode link: where its data segment lies and how long it is.
#include "genuine_layout.h"
#endif

namespace vuv::frame::image_layout {

constexpr char banner_text[] =
    "VUV display driver V4.02 for the Radur Ivizivu VUV board. "
    "Copyright (c) 1991 Radur Ivizivu. All rights reserved.\r\n$";
constexpr char device_description[] = "Radur Ivizivu/VUV Ctrlr - Var. Res. 4 bit Mono";
constexpr char version_text[] = "   V4.02   12-FEB-91\r\n";
constexpr char device_name[] = "ZOZAVEV$";
// What driver_entry prints, and all it does, on a processor older than a 386.
constexpr char cpu_notice[] = "VUV display driver: this driver needs an 80386 or later.\r\n$";
// What the genuine image prints when DOS starts it as a program, before it
// ends with exit code 1: there is no host and no parameter block.
constexpr char program_notice[] = "VUV display driver: a CAD host loads this driver; it does not run on its own.\r\n$";

constexpr uint16_t text_len(const char* s) {
    uint16_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}
constexpr uint16_t align(uint16_t v, uint16_t a) { return static_cast<uint16_t>((v + a - 1) / a * a); }

constexpr uint16_t gate_id_entry = 0xFFFF;
// Every entry point of the table is this long and has its return at +6:
// a gate is 0F 0B 'V' 'G' id16, a genuine stub PUSH imm16, CALL rel16; then
// RETF n (CA n16) or RETF (CB) and padding.
constexpr uint16_t gate_stride = 9;
constexpr uint16_t entry_return_at = 6;
using frame::slot_count;

constexpr uint16_t jump_offset = 0;
constexpr uint16_t description_ptr_offset = 3;
constexpr uint16_t banner_offset = 7;
constexpr uint16_t banner_bytes = text_len(banner_text);          // through the '$'
constexpr uint16_t table_offset = align(banner_offset + banner_bytes, 2);
constexpr uint16_t entry_gate_offset = table_offset + 2 * slot_count;
constexpr uint16_t slot_gate_offset(unsigned k) {
    return static_cast<uint16_t>(entry_gate_offset + gate_stride * (k + 1));
}
constexpr uint16_t gate_code_bytes = slot_gate_offset(slot_count);

// Offsets within the data segment.
constexpr uint16_t description_offset = 0;
constexpr uint16_t version_offset = description_offset + text_len(device_description) + 1;
constexpr uint16_t device_name_offset = version_offset + text_len(version_text) + 1;
constexpr uint16_t board_record_offset = align(device_name_offset + text_len(device_name) + 1, 2);
constexpr uint16_t board_record_bytes = 36;
constexpr uint16_t data_head_bytes = board_record_offset + board_record_bytes;

// The rule: paragraphs from the image start to the data segment, plus the
// data segment's whole paragraphs, plus 2.
constexpr uint16_t resident_paragraphs_rule(uint16_t data_distance, uint16_t data_length) {
    return static_cast<uint16_t>(data_distance + data_length / 16 + 2);
}

#if defined(VUV_REAL_MODE)
// The linker places this symbol at the end of the data segment (after the
// stack), so its offset is the segment's length.
extern "C" char vuv_data_end[];
inline uint16_t data_segment_bytes() {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(vuv_data_end));
}
#elif !defined(VUV_LAYOUT_HEAD_ONLY)
constexpr uint16_t data_paragraph = genuine_link::data_paragraph;   // from the image start
constexpr uint16_t data_bytes = genuine_link::data_bytes;           // constants, data, bss, stack
constexpr uint16_t data_segment_bytes() { return data_bytes; }
// The gate image fills the same load module and asks for the same extra
// paragraphs as the genuine one, so DOS gives both the same blocks.
constexpr uint32_t module_bytes = genuine_link::module_bytes;
constexpr uint16_t min_extra_paragraphs = genuine_link::min_extra_paragraphs;
// The gate image's MZ header: 28 bytes plus its one relocation entry.
constexpr uint16_t mz_header_paragraphs = 2;
constexpr uint32_t mz_file_bytes = mz_header_paragraphs * 16u + module_bytes;
static_assert(gate_code_bytes <= data_paragraph * 16u, "the gates must fit below the data segment");
#endif

#if !defined(VUV_LAYOUT_HEAD_ONLY)
inline uint16_t resident_paragraphs_for(uint16_t data_distance) {
    return resident_paragraphs_rule(data_distance, data_segment_bytes());
}
#endif

} // namespace vuv::frame::image_layout
