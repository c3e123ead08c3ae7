// Writes the genuine image's head, dispatch table and per-slot entry stubs
// as 16-bit GNU assembler, from the one slot list (driver/frame/slots.def)
// and the fixed layout (driver/frame/image_layout.h).
//
//   gen_entry OUT.S
//
// Every far call from the host lands on a stub of nine bytes:
//   PUSH (words << 8 | slot)   68 imm16
//   CALL vuv_slot_common       E8 rel16
//   RETF n / RETF              CA n16 / CB 90 90
// vuv_slot_common saves what the host expects kept, moves to the driver's
// own data and stack, copies the argument words, calls vuv_slot_call (C++)
// and comes back to the stub, whose RETF removes the arguments.
#define VUV_LAYOUT_HEAD_ONLY
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "driver/frame/image_layout.h"

namespace {

namespace L = vuv::frame::image_layout;

struct slot_row {
    unsigned number;
    const char* name;
    unsigned words;
};

// The driver's dispatch table checks the rows' order and their words.
constexpr slot_row slots[] = {
#define VUV_SLOT(number, name, words, guard) {number, #name, words},
#include "driver/frame/slots.def"
#undef VUV_SLOT
};

constexpr unsigned entry_code = 0xFF;   // slot byte that names driver_entry

// Text for .ascii: printable characters as they are, the rest as octal escapes.
std::string ascii(const char* s) {
    std::string out;
    for (; *s != 0; ++s) {
        const auto c = static_cast<unsigned char>(*s);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out;
}

void check_at(std::ostream& o, const char* base, unsigned expected, const char* what) {
    o << "  .if (. - " << base << ") != " << expected << "\n"
      << "  .error \"" << what << " is not where the layout puts it\"\n"
      << "  .endif\n";
}

void write_stub(std::ostream& o, const std::string& label, unsigned code, unsigned words) {
    o << label << ":\n"
      << "  .byte 0x68\n  .word " << ((words << 8) | code) << "\n"
      << "  call vuv_slot_common\n";
    if (words == 0) {
        o << "  lret\n  nop\n  nop\n";
    } else {
        o << "  lret $" << 2 * words << "\n";
    }
    check_at(o, label.c_str(), L::gate_stride, (label + "'s end").c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: gen_entry OUT.S\n";
        return 2;
    }
    std::ofstream o(argv[1]);
    o << "/* Written by gen_entry from the slot list; do not edit. */\n"
         "  .code16\n"
         "  .arch i8086\n\n";

    // The head: near jump, description_ptr (its segment word is the one
    // segment fix-up of the image), banner_text.
    o << "  .section .vuv.head,\"ax\",@progbits\n"
         "  .globl vuv_image_start\n"
         "vuv_image_start:\n"
         "  .byte 0xE9\n"
         "  .word driver_entry - . - 2\n";
    check_at(o, "vuv_image_start", L::description_ptr_offset, "description_ptr");
    o << "  .globl vuv_description_ptr\n"
         "vuv_description_ptr:\n"
         "  .word " << L::description_offset << "\n"
         "  .globl vuv_fixup_description_seg\n"
         "vuv_fixup_description_seg:\n"
         "  .word vuv_data_paragraph\n";
    check_at(o, "vuv_image_start", L::banner_offset, "banner_text");
    o << "  .ascii \"" << ascii(L::banner_text) << "\"\n\n";

    o << "  .globl vuv_expected_table_offset\n"
         "  .set vuv_expected_table_offset, " << L::table_offset << "\n"
         "  .section .vuv.table,\"a\",@progbits\n"
         "  .balign 2\n";
    for (const slot_row& s : slots) o << "  .word vuv_" << s.name << "\n";

    o << "\n  .section .vuv.entry,\"ax\",@progbits\n";
    for (const slot_row& s : slots) write_stub(o, std::string("vuv_") + s.name, s.number, s.words);

    // Started by DOS as a program, the image runs on the stack its MZ header
    // names, which lies in the driver's own data; a host's far call never
    // does. Then there is no parameter block: say so and end the program.
    o << "\n  .globl driver_entry\n"
         "driver_entry:\n"
         "  pushw %ax\n"
         "  movw %ss, %ax\n"
         "  cmpw %cs:vuv_fixup_description_seg, %ax\n"
         "  popw %ax\n"
         "  jne 4f\n"
         "  pushw %cs\n"
         "  popw %ds\n"
         "  movw $vuv_program_notice, %dx\n"
         "  movb $0x09, %ah\n"
         "  int $0x21\n"
         "  movw $0x4C01, %ax\n"
         "  int $0x21\n"
         "vuv_program_notice:\n"
         "  .ascii \"" << ascii(L::program_notice) << "\"\n"
         "4:\n";
    // Then it makes sure of a 386 with 8086 instructions only:
    // FLAGS bits 12-15 stay set on an 8086/186, bits 12-14 stay clear on a
    // 286 in real mode. Older processors get the notice, AX = 0 and an
    // untouched parameter block.
    o << "  pushf\n"
         "  xorw %ax, %ax\n"
         "  pushw %ax\n"
         "  popf\n"
         "  pushf\n"
         "  popw %ax\n"
         "  andw $0xF000, %ax\n"
         "  cmpw $0xF000, %ax\n"
         "  je 1f\n"
         "  movw $0x7000, %ax\n"
         "  pushw %ax\n"
         "  popf\n"
         "  pushf\n"
         "  popw %ax\n"
         "  testw $0x7000, %ax\n"
         "  jz 1f\n"
         "  popf\n";
    write_stub(o, "vuv_entry_386", entry_code, 2);
    o << "1:\n"
         "  popf\n"
         "  pushw %ds\n"
         "  pushw %dx\n"
         "  pushw %cs\n"
         "  popw %ds\n"
         "  movw $vuv_cpu_notice, %dx\n"
         "  movb $0x09, %ah\n"
         "  int $0x21\n"
         "  popw %dx\n"
         "  popw %ds\n"
         "  xorw %ax, %ax\n"
         "  lret $4\n"
         "vuv_cpu_notice:\n"
         "  .ascii \"" << ascii(L::cpu_notice) << "\"\n\n";

    // The common path (386 from here on).
    o << "  .arch i386\n"
         "  .globl vuv_slot_common\n"
         "vuv_slot_common:\n"
         "  pushw %ds\n"
         "  pushw %fs\n"
         "  pushl %ebp\n"
         "  pushl %esi\n"
         "  pushl %edi\n"
         "  pushl %ebx\n"
         // host stack: +0 ebx edi esi ebp, +16 fs, +18 ds, +20 return into
         // the stub, +22 slot, +23 words, +24 far return, +28 arguments
         "  cld\n"
         "  movw %cs:vuv_fixup_description_seg, %bx\n"
         "  movw %bx, %ds\n"
         "  movl %esp, vuv_host_sp\n"
         "  movw %ss, vuv_host_sp + 4\n"
         "  movw %ax, vuv_in_ax\n"
         "  movw %dx, vuv_in_ax + 2\n"
         "  movw %ss, %ax\n"
         "  movw %ax, %fs\n"
         "  movzwl %sp, %esi\n"
         "  movw %bx, %ss\n"
         "  movl $vuv_stack_top, %esp\n"
         "  movw %bx, %es\n"
         "  subl $32, %esp\n"
         "  movzbl %fs:22(%si), %eax\n"
         "  movzbw %fs:23(%si), %cx\n"
         "  addw $28, %si\n"
         // the last argument lies lowest: args[n - 1 - j] = host word j
         "  movw %sp, %di\n"
         "  addw %cx, %di\n"
         "  addw %cx, %di\n"
         "2:\n"
         "  jcxz 3f\n"
         "  subw $2, %di\n"
         "  movw %fs:(%si), %dx\n"
         "  movw %dx, (%di)\n"
         "  addw $2, %si\n"
         "  decw %cx\n"
         "  jmp 2b\n"
         "3:\n"
         "  movl %esp, %edx\n"
         "  movl vuv_in_ax, %ecx\n"
         "  calll vuv_slot_call\n"
         "  movl %eax, %edx\n"
         "  shrl $16, %edx\n"
         "  lssl vuv_host_sp, %esp\n"
         "  popl %ebx\n"
         "  popl %edi\n"
         "  popl %esi\n"
         "  popl %ebp\n"
         "  popw %fs\n"
         "  popw %ds\n"
         "  retw $2\n\n";

    o << "  .section .vuv.data_head,\"aw\",@progbits\n"
         "  .globl vuv_data_head\n"
         "vuv_data_head:\n";
    check_at(o, "vuv_data_head", L::description_offset, "device_description");
    o << "  .asciz \"" << ascii(L::device_description) << "\"\n";
    check_at(o, "vuv_data_head", L::version_offset, "version_text");
    o << "  .asciz \"" << ascii(L::version_text) << "\"\n";
    check_at(o, "vuv_data_head", L::device_name_offset, "the device name");
    o << "  .asciz \"" << ascii(L::device_name) << "\"\n"
      << "  .skip " << L::board_record_offset - (L::device_name_offset + L::text_len(L::device_name) + 1)
      << "\n";
    check_at(o, "vuv_data_head", L::board_record_offset, "the board record");
    o << "  .skip " << L::board_record_bytes << "\n\n"
         "  .section .bss\n"
         "  .balign 4\n"
         "vuv_host_sp:\n  .skip 6\n"      // ESP then SS, as LSS reads them
         "  .balign 4\n"
         "vuv_in_ax:\n  .skip 4\n";        // AX then DX as the host left them
    return o ? 0 : 1;
}
